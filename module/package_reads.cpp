#include "module/package_reads.h"

#include <algorithm>

#include "vornaltcore/package.h"

namespace vn::js {

uint64_t open_package(const char *path) noexcept {
  return register_handle(HandleKind::package, vn_sdkcore_business_open(path));
}

uint64_t open_package_fd(int fd, uint64_t offset, uint64_t length) noexcept {
  return register_handle(HandleKind::package,
                         vn_sdkcore_business_open_fd(fd, offset, length));
}

int32_t read_entry_range(const HandleRecord &package, const char *entry_path,
                         uint64_t offset, uint64_t size, WholeEntry &out,
                         uint64_t max_size) noexcept {
  auto *handle = package.get<QarcHandle>();
  uint64_t entry_size = 0;
  const int32_t status =
      vn_sdkcore_business_file_size(handle, entry_path, &entry_size);
  if (status != 0) return status;
  out.size = offset >= entry_size ? 0 : std::min(size, entry_size - offset);
  if (out.size == 0) return 0;
  if (out.size > max_size) return VN_QARC_ERR_READ;
  out.data = alloc_zeroed(out.size);
  if (!out.data) return VN_QARC_ERR_READ;
  uint64_t copied = 0;
  const int32_t read = vn_sdkcore_business_read_range(
      handle, entry_path, offset, out.data.get(), out.size, &copied);
  if (read != 0) return read;
  return copied == out.size ? 0 : VN_QARC_ERR_READ;
}

}  // namespace vn::js
