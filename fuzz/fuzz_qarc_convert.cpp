// Fuzzes the conversion of packages with a plain index, the form other
// tools write and the least trusted input of the package store.
//
// An input whose first byte is even describes entries: their names (any
// bytes, a zero byte included) and sizes. The index is written here, each
// name escaped by this file's own JSON writer, and the expectations come
// from what was written, never from the JSON library's reading or printing:
// a name holding a zero byte makes the conversion fail with -2001 and write
// nothing; otherwise it succeeds, and every entry that a path can name
// reads back from the converted package with exactly its content.
//
// An input whose first byte is odd is the plain index text itself: the
// conversion must not crash, and either writes a package that opens or
// writes nothing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "vornaltcore/package.h"

namespace {

constexpr char kStem[] = "vn_fuzz_convert_";
const std::string &scratch() { return fuzz_support::scratch_dir<kStem>(); }

void write_whole(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string plain_package(const std::string &index, const std::string &data) {
  const auto l = static_cast<uint32_t>(index.size());
  return le32(0) + le32(l + 8) + le32(0) + le32(l) + index + data;
}

// A JSON string literal of `bytes`: quote, backslash and control bytes
// escaped, everything else as it is.
std::string json_string(const std::string &bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Entry {
  std::string name;
  std::string content;
};

// Whether a path can name the entry: one component, not "." or "..".
bool addressable(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void exercise_entries(const uint8_t *data, std::size_t size) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  while (at + 2 <= size && entries.size() < 16) {
    const std::size_t name_len = data[at] % 12;
    const std::size_t content_len = data[at + 1] % 40;
    at += 2;
    if (at + name_len > size) break;
    Entry e;
    e.name.assign(reinterpret_cast<const char *>(data + at), name_len);
    at += name_len;
    for (std::size_t i = 0; i < content_len; ++i)
      e.content += static_cast<char>('a' + (entries.size() + i) % 26);
    entries.push_back(std::move(e));
  }
  std::string index = "{\"version\":\"0.0.1\",\"files\":{";
  std::string region;
  bool zero_name = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry &e = entries[i];
    zero_name = zero_name || e.name.find('\0') != std::string::npos;
    if (i > 0) index += ',';
    index += json_string(e.name) + ":{\"size\":" + std::to_string(e.content.size()) +
             ",\"offset\":\"" + std::to_string(region.size()) + "\"}";
    region += e.content;
  }
  index += "}}";
  const std::string src = scratch() + "/plain.qarc", dest = scratch() + "/enc.qarc";
  write_whole(src, plain_package(index, region));
  const int32_t rc = vn_sdkcore_business_convert(src.c_str(), dest.c_str());
  if (zero_name) {
    if (rc != VN_QARC_ERR_INDEX || ::access(dest.c_str(), F_OK) == 0) std::abort();
    return;
  }
  if (rc != VN_QARC_OK) std::abort();
  QarcHandle *h = vn_sdkcore_business_open(dest.c_str());
  if (h == nullptr) std::abort();
  std::vector<std::string> seen;
  for (const Entry &e : entries) {
    if (!addressable(e.name)) continue;
    bool duplicate = false;  // the first occurrence of a name is the entry
    for (const std::string &s : seen) duplicate = duplicate || s == e.name;
    if (duplicate) continue;
    seen.push_back(e.name);
    std::string got(e.content.size(), '\0');
    uint64_t len = 0;
    if (vn_sdkcore_business_read_range(h, e.name.c_str(), 0, got.data(), got.size(), &len) !=
            VN_QARC_OK ||
        len != e.content.size() || got != e.content) {
      std::abort();
    }
  }
  vn_sdkcore_business_close(h);
  ::unlink(dest.c_str());
}

void exercise_text(const uint8_t *data, std::size_t size) {
  const std::string index(reinterpret_cast<const char *>(data), size);
  const std::string src = scratch() + "/plain.qarc", dest = scratch() + "/enc.qarc";
  write_whole(src, plain_package(index, std::string(256, 'x')));
  const int32_t rc = vn_sdkcore_business_convert(src.c_str(), dest.c_str());
  if (rc != VN_QARC_OK) {
    if (::access(dest.c_str(), F_OK) == 0) std::abort();
    return;
  }
  QarcHandle *h = vn_sdkcore_business_open(dest.c_str());
  if (h == nullptr) std::abort();
  vn_sdkcore_business_close(h);
  ::unlink(dest.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    exercise_entries(data + 1, size - 1);
  } else {
    exercise_text(data + 1, size - 1);
  }
  return 0;
}
