// Extracting a whole package, or one entry, to disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/c_entry.h"
#include "common/fd.h"
#include "common/make_parent_dirs.h"
#include "package/copy_range.h"
#include "package/qarc_internal.h"

namespace vn::qarc {

namespace {

using common::Fd;

struct Extraction {
  const QarcHandle &h;
  int package_fd;
  uint64_t package_size;
};

// Writes one file entry at `name` inside `dir_fd`, following no symbolic
// link at that name. A package that ends inside the content gives a
// shorter file and success.
int32_t extract_file(const Extraction &x, const cJSON *entry, int dir_fd, const char *name) {
  uint64_t size = 0;
  uint64_t offset = 0;
  if (read_size(entry, size) != Field::kOk ||
      read_offset(entry, offset) != Field::kOk) {
    return VN_QARC_ERR_INDEX;
  }
  Fd out(::openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!out.ok()) return VN_QARC_ERR_OPEN;
  const CopyResult r =
      copy_range(x.package_fd, x.h.data_base + offset, x.package_size, out.get(), 0, size);
  if (r.write_error) return VN_QARC_ERR_WRITE;
  if (r.read_error) return VN_QARC_ERR_READ;
  // Holes of the package stay holes; the file still gets its full length.
  if (r.copied >= kHoleAwareMin && ::ftruncate(out.get(), static_cast<off_t>(r.copied)) != 0) {
    return VN_QARC_ERR_WRITE;
  }
  return VN_QARC_OK;
}

// Extracts the members of `files` in index order into the directory open
// as `dir_fd` (-1 when it could not be made: its files then fail to open).
int32_t extract_members(const Extraction &x, const cJSON *files, int dir_fd) {
  if (!cJSON_IsObject(files) && !cJSON_IsArray(files)) return VN_QARC_OK;
  for (const cJSON *m = files->child; m != nullptr; m = m->next) {
    if (!safe_entry_name(x.h, m)) return VN_QARC_ERR_INDEX;
    const cJSON *sub = cJSON_GetObjectItemCaseSensitive(m, "files");
    if (sub == nullptr) {
      if (int32_t rc = extract_file(x, m, dir_fd, m->string)) return rc;
      continue;
    }
    Fd child;
    if (dir_fd >= 0) {
      ::mkdirat(dir_fd, m->string, 0777);
      child.reset(::openat(dir_fd, m->string, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (int32_t rc = extract_members(x, sub, child.get())) return rc;
  }
  return VN_QARC_OK;
}

int32_t extract_all(const char *package_path, const char *dest_dir) {
  if (package_path == nullptr || dest_dir == nullptr) return VN_QARC_ERR_OPEN;
  QarcHandle h;
  if (int32_t rc = load_index(package_path, kLoadEncrypted, h)) return rc;
  const Fd pkg = common::open_read(package_path);
  if (!pkg.ok()) return VN_QARC_ERR_OPEN;
  struct stat st;
  if (::fstat(pkg.get(), &st) != 0) return VN_QARC_ERR_READ;
  // A root without "files" is no tree; taken as a file it would replace the
  // destination itself.
  const cJSON *files = cJSON_GetObjectItemCaseSensitive(h.index, "files");
  if (files == nullptr) return VN_QARC_ERR_INDEX;

  std::string dest(dest_dir);
  while (!dest.empty() && dest.back() == '/') dest.pop_back();
  if (!dest.empty()) ::mkdir(dest.c_str(), 0777);
  // The destination itself is the caller's path and may be a link; below it
  // nothing is followed.
  Fd root(::open(dest.empty() ? "/" : dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const Extraction x{h, pkg.get(), static_cast<uint64_t>(st.st_size)};
  return extract_members(x, files, root.get());
}

int32_t store_file(QarcHandle *h, const char *entry_path, const char *dest_path) {
  QarcStat st;
  if (int32_t rc = vn_sdkcore_business_file_stat(h, entry_path, &st)) return rc;
  if (st.mode != VN_QARC_MODE_FILE) return VN_QARC_ERR_NOT_FILE;
  const Node *n = find_entry(*h, entry_path);
  if (n == nullptr) return VN_QARC_ERR_NOT_FOUND;
  const Fd pkg = common::open_read(h->path.c_str());
  if (!pkg.ok()) return VN_QARC_ERR_OPEN;
  if (n->size == 0) return VN_QARC_ERR_RANGE;
  if (n->offset_state != Field::kOk) return VN_QARC_ERR_INDEX;
  struct stat ps;
  if (::fstat(pkg.get(), &ps) != 0) return VN_QARC_ERR_READ;
  const uint64_t start = h->data_base + n->offset;
  // A package too short for the entry fails before anything is created.
  if (static_cast<uint64_t>(ps.st_size) < start + n->size) return VN_QARC_ERR_READ;
  if (dest_path == nullptr) return VN_QARC_ERR_OPEN;
  common::make_parent_dirs(dest_path);
  Fd out(::open(dest_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out.ok()) return VN_QARC_ERR_OPEN;
  const CopyResult r =
      copy_range(pkg.get(), start, static_cast<uint64_t>(ps.st_size), out.get(), 0, n->size);
  if (r.write_error) return VN_QARC_ERR_WRITE;
  if (r.read_error || r.copied != n->size) return VN_QARC_ERR_READ;
  if (::ftruncate(out.get(), static_cast<off_t>(n->size)) != 0) return VN_QARC_ERR_WRITE;
  return VN_QARC_OK;
}

}  // namespace

}  // namespace vn::qarc

using vn::common::guard_c_entry;
namespace qarc = vn::qarc;

extern "C" {

int32_t vn_sdkcore_business_extract_all(const char *package_path, const char *dest_dir) {
  return guard_c_entry(VN_QARC_ERR_READ, [&] { return qarc::extract_all(package_path, dest_dir); });
}

int32_t vn_sdkcore_business_store_file(QarcHandle *handle, const char *entry_path,
                                       const char *dest_path) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::store_file(handle, entry_path, dest_path); });
}

}  // extern "C"
