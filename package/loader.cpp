// Loading a package's preamble and index.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/fd.h"
#include "common/full_io.h"
#include "package/qarc_internal.h"

namespace vn::qarc {

const char kDefaultVersion[] = "0.0.1";

namespace {

uint32_t get_le32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Ordinals, in text order, of the member names of `text` that hold a "\u0000"
// escape. Member names appear in the text in the same order as a pre-order
// walk of the parsed tree visits named items.
std::vector<uint64_t> zero_name_ordinals(const char *text) {
  std::vector<uint64_t> found;
  if (std::strstr(text, "u0000") == nullptr) return found;
  uint64_t ordinal = 0;
  const char *p = text;
  while (*p != '\0') {
    if (*p != '"') {
      ++p;
      continue;
    }
    bool zero = false;
    ++p;
    while (*p != '\0' && *p != '"') {
      if (*p == '\\' && p[1] != '\0') {
        if (p[1] == 'u' && std::strncmp(p + 2, "0000", 4) == 0) zero = true;
        p += 2;
      } else {
        ++p;
      }
    }
    if (*p == '"') ++p;
    const char *q = p;
    while (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r') ++q;
    if (*q == ':') {
      if (zero) found.push_back(ordinal);
      ++ordinal;
    }
  }
  return found;
}

// Maps the ordinals above to the tree's items (pre-order over named items).
std::vector<const cJSON *> items_at(const cJSON *root, const std::vector<uint64_t> &ordinals) {
  std::vector<const cJSON *> out;
  if (ordinals.empty()) return out;
  uint64_t ordinal = 0;
  std::size_t next = 0;
  std::vector<const cJSON *> stack{root};
  while (!stack.empty() && next < ordinals.size()) {
    const cJSON *item = stack.back();
    stack.pop_back();
    if (item->string != nullptr) {
      if (ordinal == ordinals[next]) {
        out.push_back(item);
        ++next;
      }
      ++ordinal;
    }
    std::size_t mark = stack.size();
    for (const cJSON *c = item->child; c != nullptr; c = c->next) stack.push_back(c);
    std::reverse(stack.data() + mark, stack.data() + stack.size());
  }
  std::sort(out.data(), out.data() + out.size());
  return out;
}

}  // namespace

cJSON *parse_json(const char *text) {
  static std::mutex parse_mutex;
  std::lock_guard<std::mutex> lock(parse_mutex);
  return cJSON_Parse(text);
}

int32_t load_index(const char *path, uint32_t flags, QarcHandle &h) {
  if (path == nullptr) return VN_QARC_ERR_OPEN;
  const common::Fd fd = common::open_read(path);
  if (!fd.ok()) return VN_QARC_ERR_OPEN;
  unsigned char head[8];
  if (common::pread_full(fd.get(), head, sizeof head, 0) != sizeof head) {
    return VN_QARC_ERR_READ;
  }
  const uint32_t header_size = get_le32(head + 4);
  if (header_size < 8) return VN_QARC_ERR_READ;
  const uint64_t index_len = header_size - 8u;
  // Check the index against the file before trusting its length for an
  // allocation.
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return VN_QARC_ERR_READ;
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  const uint64_t avail = file_size > kPreambleSize ? file_size - kPreambleSize : 0;
  if (index_len > avail) return VN_QARC_ERR_READ;

  std::string text(index_len + 1, '\0');
  if (common::pread_full(fd.get(), text.data(), index_len, kPreambleSize) != index_len) {
    return VN_QARC_ERR_READ;
  }
  if ((flags & kLoadEncrypted) != 0) {
    std::string plain;
    if (!decrypt_index(text.data(), index_len, plain)) return VN_QARC_ERR_INDEX;
    // Only the plain text stays beside the tree being parsed: the peak
    // memory of an open is the tree plus one copy of its text.
    plain.shrink_to_fit();
    text = std::move(plain);
  }
  const char *json = text.c_str();
  cJSON *root = parse_json(json);
  if (root == nullptr) return VN_QARC_ERR_INDEX;
  std::vector<const cJSON *> zero_named = items_at(root, zero_name_ordinals(json));

  const cJSON *version = cJSON_GetObjectItemCaseSensitive(root, "version");
  h.version = cJSON_IsString(version) && version->valuestring != nullptr ? version->valuestring
                                                                        : kDefaultVersion;
  if (h.index != nullptr) cJSON_Delete(h.index);
  h.index = root;
  h.data_base = static_cast<uint64_t>(header_size) + 8u;
  h.zero_named = std::move(zero_named);
  return VN_QARC_OK;
}

}  // namespace vn::qarc
