// Loading a package's preamble and index.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/fd.h"
#include "common/full_io.h"
#include "package/open_with_status.h"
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

namespace {

// Records the identity and the size of the regular file open in h.fd.
int32_t identify(QarcHandle &h, uint64_t &file_size) {
  struct stat st;
  if (::fstat(h.fd.get(), &st) != 0) return VN_QARC_ERR_READ;
  if (!S_ISREG(st.st_mode)) return VN_QARC_ERR_OPEN;
  h.dev = st.st_dev;
  h.ino = st.st_ino;
  file_size = static_cast<uint64_t>(st.st_size);
  return VN_QARC_OK;
}

}  // namespace

int32_t open_file(const char *path, QarcHandle &h) {
  if (path == nullptr) return VN_QARC_ERR_OPEN;
  // Not blocking: a FIFO under the package's name is refused, not waited on.
  h.fd.reset(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!h.fd.ok()) return VN_QARC_ERR_OPEN;
  uint64_t file_size = 0;
  if (int32_t rc = identify(h, file_size)) return rc;
  h.start = 0;
  h.length = file_size;
  return VN_QARC_OK;
}

int32_t adopt_fd(int fd, uint64_t offset, uint64_t length, QarcHandle &h) {
  if (fd < 0 || offset > UINT64_MAX - length) return VN_QARC_ERR_OPEN;
  h.fd.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!h.fd.ok()) return VN_QARC_ERR_OPEN;
  uint64_t file_size = 0;
  if (int32_t rc = identify(h, file_size)) return rc;
  // off_t is signed: positions past its range cannot be read at all.
  if (offset > file_size || offset > static_cast<uint64_t>(INT64_MAX)) return VN_QARC_ERR_OPEN;
  h.start = offset;
  h.length = std::min(length, file_size - offset);
  return VN_QARC_OK;
}

bool read_package(const QarcHandle &h, void *buf, uint64_t len, uint64_t pos) {
  if (pos > h.length || len > h.length - pos) return false;
  return common::pread_full(h.fd.get(), buf, len, h.start + pos) == len;
}

int32_t load_index(uint32_t flags, QarcHandle &h) {
  unsigned char head[8];
  if (!read_package(h, head, sizeof head, 0)) return VN_QARC_ERR_READ;
  const uint32_t header_size = get_le32(head + 4);
  if (header_size < 8) return VN_QARC_ERR_READ;
  const uint64_t index_len = header_size - 8u;
  // Check the index against the package before trusting its length for an
  // allocation.
  const uint64_t avail = h.length > kPreambleSize ? h.length - kPreambleSize : 0;
  if (index_len > avail) return VN_QARC_ERR_READ;

  std::string text(index_len + 1, '\0');
  if (!read_package(h, text.data(), index_len, kPreambleSize)) return VN_QARC_ERR_READ;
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

namespace {

// The index is read whole at open; the lookup is built only over an index
// that loaded.
QarcHandle *finish_open_status(std::unique_ptr<QarcHandle> h, int32_t &status) {
  if (status == VN_QARC_OK) status = load_index(kLoadEncrypted, *h);
  if (status == VN_QARC_OK && h->index == nullptr) status = VN_QARC_ERR_INDEX;
  if (status != VN_QARC_OK) return nullptr;
  build_lookup(*h);
  return h.release();
}

}  // namespace

QarcHandle *open_package_status(const char *path, int32_t &status) noexcept {
  try {
    auto h = std::make_unique<QarcHandle>();
    status = open_file(path, *h);
    return finish_open_status(std::move(h), status);
  } catch (...) {
    status = VN_QARC_ERR_READ;  // out of memory: no verdict on the index
    return nullptr;
  }
}

QarcHandle *open_package_fd_status(int fd, uint64_t offset, uint64_t length,
                                   int32_t &status) noexcept {
  try {
    auto h = std::make_unique<QarcHandle>();
    status = adopt_fd(fd, offset, length, *h);
    return finish_open_status(std::move(h), status);
  } catch (...) {
    status = VN_QARC_ERR_READ;
    return nullptr;
  }
}

}  // namespace vn::qarc
