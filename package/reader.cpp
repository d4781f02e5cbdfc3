// Opening packages and answering stat, read and JSON-view queries.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "common/c_entry.h"
#include "package/qarc_internal.h"

QarcHandle::~QarcHandle() {
  // Node names and zero_named point into this tree, so nothing from the lookup may be used once
  // the handle is gone.
  if (index != nullptr) cJSON_Delete(index);
}

namespace vn::qarc {

namespace {

bool empty_path(const char *p) { return p == nullptr || p[0] == '\0'; }

int32_t check_handle(const QarcHandle *h, const char *path) {
  // The checks run in this order: a null handle wins over a missing index, and both over an empty
  // path.
  if (h == nullptr) return VN_QARC_ERR_NO_HANDLE;
  if (h->index == nullptr) return VN_QARC_ERR_NO_INDEX;
  if (empty_path(path)) return VN_QARC_ERR_NO_PATH;
  return VN_QARC_OK;
}

int32_t file_stat(const QarcHandle *h, const char *path, QarcStat *out) {
  if (int32_t rc = check_handle(h, path)) return rc;
  const Node *n = find_entry(*h, path);
  if (n == nullptr) return VN_QARC_ERR_NOT_FOUND;
  if (n->is_dir) {
    // A directory reports size 0; its size and offset members are not consulted.
    if (out != nullptr) *out = QarcStat{0, VN_QARC_MODE_DIR};
    return VN_QARC_OK;
  }
  // Unlike resolve_file, stat needs only a trusted size: a bad offset or content outside the
  // package does not fail it.
  if (n->size_state == Field::kMissing) return VN_QARC_ERR_NO_SIZE;
  if (n->size_state == Field::kBad) return VN_QARC_ERR_INDEX;
  if (out != nullptr) {
    // The 32-bit field saturates: a 5 GiB file reports 4294967295; file_size gives the exact
    // value.
    out->size = n->size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n->size);
    out->mode = VN_QARC_MODE_FILE;
  }
  return VN_QARC_OK;
}

int32_t read32(const QarcHandle *h, const char *path, void *buf, uint32_t *len,
               uint32_t offset) {
  const Node *n = nullptr;
  if (int32_t rc = resolve_file(h, path, n)) return rc;
  // Offsets at or past the end fail, so a zero-length file always gives VN_QARC_ERR_RANGE here.
  if (offset >= n->size) return VN_QARC_ERR_RANGE;
  if (len == nullptr || (buf == nullptr && *len != 0)) return VN_QARC_ERR_READ;
  // The whole caller buffer is zeroed before the length is clamped, so bytes past the entry's end
  // read back as zero.
  if (*len != 0) std::memset(buf, 0, *len);
  // Summed in 64 bits: size 100, offset 90, *len 32 gives *len 10, bytes 10 to 31 left zero; *len
  // keeps the clamped value even if the read then fails.
  if (static_cast<uint64_t>(offset) + *len > n->size) {
    *len = static_cast<uint32_t>(n->size - offset);
  }
  // resolve_file has checked that offset + size lies inside the data region, so this position
  // stays inside the package.
  if (!read_package(*h, buf, *len, h->data_base + n->offset + offset)) return VN_QARC_ERR_READ;
  return VN_QARC_OK;
}

int32_t read64(const QarcHandle *h, const char *path, uint64_t offset, void *buf,
               uint64_t capacity, uint64_t *out_len) {
  const Node *n = nullptr;
  if (int32_t rc = resolve_file(h, path, n)) return rc;
  // Unlike read32, an offset equal to the size is allowed and reads 0 bytes.
  if (offset > n->size) return VN_QARC_ERR_RANGE;
  if (out_len == nullptr || (buf == nullptr && capacity != 0)) return VN_QARC_ERR_READ;
  // Reads the smaller of capacity and what remains; *out_len is written only on success.
  const uint64_t len = std::min(capacity, n->size - offset);
  if (!read_package(*h, buf, len, h->data_base + n->offset + offset)) return VN_QARC_ERR_READ;
  *out_len = len;
  return VN_QARC_OK;
}

int32_t file_size(const QarcHandle *h, const char *path, uint64_t *out) {
  const Node *n = nullptr;
  if (int32_t rc = resolve_file(h, path, n)) return rc;
  // Unlike stat, this needs a trusted offset and content inside the package, and reports the full
  // 64-bit size.
  if (out != nullptr) *out = n->size;
  return VN_QARC_OK;
}

char *entry_json(const QarcHandle *handle, const char *entry_path) {
  if (handle == nullptr || entry_path == nullptr || handle->index == nullptr) return nullptr;
  const cJSON *item = handle->index;
  // Only an empty path prints the whole index; find_entry never returns the root, so "/" gives
  // null.
  if (entry_path[0] != '\0') {
    const Node *n = find_entry(*handle, entry_path);
    if (n == nullptr) return nullptr;
    item = n->item;
  }
  return cJSON_PrintUnformatted(item);
}

}  // namespace

int32_t resolve_file(const QarcHandle *h, const char *path, const Node *&out) {
  if (int32_t rc = check_handle(h, path)) return rc;
  const Node *n = find_entry(*h, path);
  if (n == nullptr) return VN_QARC_ERR_NOT_FOUND;
  // A directory and a file without "size" both give VN_QARC_ERR_NO_SIZE.
  if (n->is_dir || n->size_state == Field::kMissing) return VN_QARC_ERR_NO_SIZE;
  if (n->size_state == Field::kBad || n->offset_state != Field::kOk) return VN_QARC_ERR_INDEX;
  // A trusted entry whose content would run past the package end is a read error, not an index
  // error.
  if (!entry_intact(*h, n->offset, n->size)) return VN_QARC_ERR_READ;
  out = n;
  return VN_QARC_OK;
}

namespace {

// The index is read whole at open; a failure, an allocation one included,
// gives no handle.
QarcHandle *finish_open(std::unique_ptr<QarcHandle> h, int32_t rc) {
  // On any failure the unique_ptr deletes the partly built handle, and with it any parsed tree.
  if (rc != VN_QARC_OK || load_index(kLoadEncrypted, *h) != VN_QARC_OK || h->index == nullptr) {
    return nullptr;
  }
  // Built only after the index loaded, since its nodes point into h->index.
  build_lookup(*h);
  return h.release();
}

}  // namespace

QarcHandle *open_package(const char *path) {
  auto h = std::make_unique<QarcHandle>();
  const int32_t rc = open_file(path, *h);
  return finish_open(std::move(h), rc);
}

QarcHandle *open_package_fd(int fd, uint64_t offset, uint64_t length) {
  auto h = std::make_unique<QarcHandle>();
  const int32_t rc = adopt_fd(fd, offset, length, *h);
  return finish_open(std::move(h), rc);
}

}  // namespace vn::qarc

using vn::common::guard_c_entry;
namespace qarc = vn::qarc;

extern "C" {

QarcHandle *vn_sdkcore_business_open(const char *path) {
  return guard_c_entry(nullptr, [&] { return qarc::open_package(path); });
}

QarcHandle *vn_sdkcore_business_open_fd(int fd, uint64_t offset, uint64_t length) {
  return guard_c_entry(nullptr, [&] { return qarc::open_package_fd(fd, offset, length); });
}

int32_t vn_sdkcore_business_close(QarcHandle *handle) {
  return guard_c_entry(VN_QARC_OK, [&] {
    // Deleting a null handle does nothing, so closing null also returns VN_QARC_OK.
    delete handle;
    return VN_QARC_OK;
  });
}

int32_t vn_sdkcore_business_file_stat(QarcHandle *handle, const char *entry_path, QarcStat *out) {
  return guard_c_entry(VN_QARC_ERR_READ, [&] { return qarc::file_stat(handle, entry_path, out); });
}

int32_t vn_sdkcore_business_read(QarcHandle *handle, const char *entry_path, void *buf,
                                 uint32_t *len, uint32_t offset) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::read32(handle, entry_path, buf, len, offset); });
}

int32_t vn_sdkcore_business_read_all(QarcHandle *handle, const char *entry_path, void *buf,
                                     uint32_t capacity) {
  return guard_c_entry(VN_QARC_ERR_READ, [&] {
    // Reads at most capacity bytes from offset 0; the clamped length stays local, so the caller
    // learns only the status.
    uint32_t len = capacity;
    return qarc::read32(handle, entry_path, buf, &len, 0);
  });
}

int32_t vn_sdkcore_business_file_size(QarcHandle *handle, const char *entry_path,
                                      uint64_t *out_size) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::file_size(handle, entry_path, out_size); });
}

int32_t vn_sdkcore_business_read_range(QarcHandle *handle, const char *entry_path,
                                       uint64_t offset, void *buf, uint64_t capacity,
                                       uint64_t *out_len) {
  return guard_c_entry(VN_QARC_ERR_READ, [&] {
    return qarc::read64(handle, entry_path, offset, buf, capacity, out_len);
  });
}

char *vn_sdkcore_business_get_fs_json(QarcHandle *handle, const char *entry_path) {
  return guard_c_entry(nullptr, [&] { return qarc::entry_json(handle, entry_path); });
}

}  // extern "C"
