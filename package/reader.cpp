// Opening packages and answering stat, read and JSON-view queries.
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/c_entry.h"
#include "common/fd.h"
#include "common/full_io.h"
#include "package/qarc_internal.h"

QarcHandle::~QarcHandle() {
  if (index != nullptr) cJSON_Delete(index);
}

namespace vn::qarc {

namespace {

bool empty_path(const char *p) { return p == nullptr || p[0] == '\0'; }

int32_t check_handle(const QarcHandle *h, const char *path) {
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
    if (out != nullptr) *out = QarcStat{0, VN_QARC_MODE_DIR};
    return VN_QARC_OK;
  }
  if (n->size_state == Field::kMissing) return VN_QARC_ERR_NO_SIZE;
  if (n->size_state == Field::kBad) return VN_QARC_ERR_INDEX;
  if (out != nullptr) {
    out->size = n->size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n->size);
    out->mode = VN_QARC_MODE_FILE;
  }
  return VN_QARC_OK;
}

int32_t read_range(const QarcHandle *h, const char *path, void *buf, uint32_t *len,
                   uint32_t offset) {
  if (int32_t rc = check_handle(h, path)) return rc;
  // The package is opened per read, before resolving the entry, so that a
  // package removed since open is reported for every path.
  const common::Fd fd = common::open_read(h->path.c_str());
  if (!fd.ok()) return VN_QARC_ERR_OPEN;
  const Node *n = find_entry(*h, path);
  if (n == nullptr) return VN_QARC_ERR_NOT_FOUND;
  if (n->is_dir || n->size_state == Field::kMissing) return VN_QARC_ERR_NO_SIZE;
  if (n->size_state == Field::kBad) return VN_QARC_ERR_INDEX;
  if (offset >= n->size) return VN_QARC_ERR_RANGE;
  if (len == nullptr || (buf == nullptr && *len != 0)) return VN_QARC_ERR_READ;
  if (*len != 0) std::memset(buf, 0, *len);
  if (static_cast<uint64_t>(offset) + *len > n->size) {
    *len = static_cast<uint32_t>(n->size - offset);
  }
  if (n->offset_state != Field::kOk) return VN_QARC_ERR_INDEX;
  const uint64_t pos = h->data_base + n->offset + offset;
  if (common::pread_full(fd.get(), buf, *len, pos) != *len) {
    return VN_QARC_ERR_READ;
  }
  return VN_QARC_OK;
}


// The package is read whole at open; a failure, an allocation one included,
// gives no handle.
QarcHandle *open_package(const char *path) {
  auto *h = new QarcHandle;
  if (load_index(path, kLoadEncrypted, *h) != VN_QARC_OK || h->index == nullptr) {
    delete h;
    return nullptr;
  }
  h->path = path;
  build_lookup(*h);
  return h;
}

char *entry_json(const QarcHandle *handle, const char *entry_path) {
  if (handle == nullptr || entry_path == nullptr || handle->index == nullptr) return nullptr;
  const cJSON *item = handle->index;
  if (entry_path[0] != '\0') {
    const Node *n = find_entry(*handle, entry_path);
    if (n == nullptr) return nullptr;
    item = n->item;
  }
  return cJSON_PrintUnformatted(item);
}

}  // namespace

}  // namespace vn::qarc

using vn::common::guard_c_entry;
namespace qarc = vn::qarc;

extern "C" {

QarcHandle *vn_sdkcore_business_open(const char *path) {
  return guard_c_entry(nullptr, [&] { return qarc::open_package(path); });
}

int32_t vn_sdkcore_business_close(QarcHandle *handle) {
  return guard_c_entry(VN_QARC_OK, [&] {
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
                       [&] { return qarc::read_range(handle, entry_path, buf, len, offset); });
}

int32_t vn_sdkcore_business_read_all(QarcHandle *handle, const char *entry_path, void *buf,
                                     uint32_t capacity) {
  return guard_c_entry(VN_QARC_ERR_READ, [&] {
    uint32_t len = capacity;
    return qarc::read_range(handle, entry_path, buf, &len, 0);
  });
}

char *vn_sdkcore_business_get_fs_json(QarcHandle *handle, const char *entry_path) {
  return guard_c_entry(nullptr, [&] { return qarc::entry_json(handle, entry_path); });
}

}  // extern "C"
