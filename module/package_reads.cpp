#include "module/package_reads.h"

#include <sys/stat.h>

#include <algorithm>

#include "vornaltcore/package.h"

namespace vn::js {
namespace {

// The core's reads take a 32-bit length: larger ranges go in pieces.
constexpr uint64_t kPiece = uint64_t{1} << 30;

// Stats a file entry and checks its size against the package: the entry's
// size, or a status.
int32_t checked_entry_size(const HandleRecord &package, const char *entry_path,
                           uint64_t &size) {
  QarcStat stat{};
  const int32_t status = vn_sdkcore_business_file_stat(
      package.get<QarcHandle>(), entry_path, &stat);
  if (status != 0) return status;
  if (stat.mode != VN_QARC_MODE_FILE) return VN_QARC_ERR_NO_SIZE;
  // 0xFFFFFFFF stands for 4 GiB or more, beyond the 32-bit read offsets.
  if (stat.size == UINT32_MAX || stat.size > package.byte_bound()) {
    return VN_QARC_ERR_READ;
  }
  size = stat.size;
  return 0;
}

int32_t read_pieces(const HandleRecord &package, const char *entry_path,
                    uint64_t offset, WholeEntry &out) {
  for (uint64_t done = 0; done < out.size;) {
    auto len = static_cast<uint32_t>(std::min(out.size - done, kPiece));
    const int32_t status = vn_sdkcore_business_read(
        package.get<QarcHandle>(), entry_path, out.data.get() + done, &len,
        static_cast<uint32_t>(offset + done));
    if (status != 0) return status;
    if (len == 0) return VN_QARC_ERR_READ;
    done += len;
  }
  return 0;
}

}  // namespace

uint64_t open_package(const char *path) noexcept {
  QarcHandle *opened = vn_sdkcore_business_open(path);
  if (opened == nullptr) return 0;
  // The size of the file opened bounds every entry of it. A file replaced
  // between the two calls only loosens or tightens that bound; the core
  // checks every read against the package itself as well.
  struct stat st {};
  const uint64_t bound = ::stat(path, &st) == 0 && st.st_size >= 0
                             ? static_cast<uint64_t>(st.st_size)
                             : UINT64_MAX;
  return register_handle(HandleKind::package, opened, bound);
}

int32_t read_whole_entry(const HandleRecord &package, const char *entry_path,
                         WholeEntry &out) noexcept {
  return read_entry_range(package, entry_path, 0, UINT64_MAX, out);
}

int32_t read_entry_range(const HandleRecord &package, const char *entry_path,
                         uint64_t offset, uint64_t size,
                         WholeEntry &out) noexcept {
  uint64_t entry_size = 0;
  const int32_t status = checked_entry_size(package, entry_path, entry_size);
  if (status != 0) return status;
  out.size = offset >= entry_size ? 0 : std::min(size, entry_size - offset);
  if (out.size == 0) return 0;
  out.data = alloc_zeroed(out.size);
  if (!out.data) return VN_QARC_ERR_READ;
  return read_pieces(package, entry_path, offset, out);
}

}  // namespace vn::js
