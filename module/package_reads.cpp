/*
 * Opens a package, either from a path or from a byte range of an open descriptor, and turns the
 * core handle into a registry token through one shared step. That step converts a failed
 * registration into a read status. Reading an entry asks the core for the entry's size first,
 * clamps the request to it, checks the cap, allocates, and then reads.
 */
#include "module/package_reads.h"

#include <algorithm>

#include "package/open_with_status.h"
#include "vornaltcore/package.h"

namespace vn::js {

namespace {

uint64_t register_package(QarcHandle *handle, HandleOwner owner,
                          int32_t &status) noexcept {
  // A null handle means the open failed: the token is 0 and `status` is left as the open function
  // wrote it.
  if (handle == nullptr) return 0;
  const uint64_t token = register_handle(HandleKind::package, handle, owner);
  // Out of memory, or the environment went away during the open.
  if (token == 0) status = VN_QARC_ERR_READ;
  return token;
}

}  // namespace

uint64_t open_package_token(const char *path, HandleOwner owner,
                            int32_t &status) noexcept {
  return register_package(qarc::open_package_status(path, status), owner,
                          status);
}

uint64_t open_package_fd_token(int fd, uint64_t offset, uint64_t length,
                               HandleOwner owner, int32_t &status) noexcept {
  return register_package(
      qarc::open_package_fd_status(fd, offset, length, status), owner, status);
}

std::string descriptor_range_text(int fd, uint64_t offset, uint64_t length) {
  return "bytes " + std::to_string(offset) + " + " + std::to_string(length) +
         " of descriptor " + std::to_string(fd);
}

int32_t read_entry_range(const HandleRecord &package, const char *entry_path,
                         uint64_t offset, uint64_t size, OwnedBytes &out,
                         uint64_t max_size) noexcept {
  auto *handle = package.get<QarcHandle>();
  uint64_t entry_size = 0;
  const int32_t status =
      vn_sdkcore_business_file_size(handle, entry_path, &entry_size);
  if (status != 0) return status;
  // The count is clamped to what the entry holds past `offset`. For example, entry_size 100,
  // offset 90 and size 50 give 10 bytes, while offset 100 gives none.
  out.size = offset >= entry_size ? 0 : std::min(size, entry_size - offset);
  if (out.size == 0) return 0;
  // The cap is checked before allocating, so a large entry is refused without any memory being
  // reserved.
  if (out.size > max_size) return VN_QARC_ERR_READ;
  out.data = alloc_zeroed(out.size);
  if (!out.data) return VN_QARC_ERR_READ;
  uint64_t copied = 0;
  const int32_t read = vn_sdkcore_business_read_range(
      handle, entry_path, offset, out.data.get(), out.size, &copied);
  if (read != 0) return read;
  // A read that returns 0 but copies fewer bytes than asked is still reported as a read failure.
  return copied == out.size ? 0 : VN_QARC_ERR_READ;
}

}  // namespace vn::js
