// Extracting a whole package, or one entry, to disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/c_entry.h"
#include "common/fd.h"
#include "common/make_parent_dirs.h"
#include "common/output_file.h"
#include "package/copy_range.h"
#include "package/progress_meter.h"
#include "package/qarc_internal.h"

namespace vn::qarc {

namespace {

using common::Fd;

// Opens (creating it if missing) the regular file `name` relative to
// `dir_fd` for writing, without truncating it yet. A symbolic link at that
// name is not followed, a FIFO or device is not waited on, and anything but
// a regular file (-1001) is refused, as is the package file itself, under
// any name (-1001): checked on what was opened, before a byte changes.
int32_t open_output(const QarcHandle &h, int dir_fd, const char *name, Fd &out) {
  out.reset(::openat(dir_fd, name,
                     O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!out.ok()) return VN_QARC_ERR_OPEN;
  struct stat st;
  if (::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_dev == h.dev && st.st_ino == h.ino)) {
    out.reset();
    return VN_QARC_ERR_OPEN;
  }
  // (O_NONBLOCK stays set: it changes nothing for a regular file.)
  if (st.st_size != 0 && ::ftruncate(out.get(), 0) != 0) return VN_QARC_ERR_WRITE;
  return VN_QARC_OK;
}

// Copies the content of the intact file entry `n` into `out` (empty) and
// gives it its full length.
int32_t write_content(const QarcHandle &h, const Node &n, int out, ProgressMeter &meter) {
  const uint64_t in_end = h.start + h.length;
  const CopyResult r = copy_range_metered(h.fd.get(), h.start + h.data_base + n.offset, in_end,
                                          out, 0, n.size, meter);
  if (r.write_error) return VN_QARC_ERR_WRITE;
  // The package file shrank under the handle since open.
  if (r.read_error || r.copied != n.size) return VN_QARC_ERR_READ;
  // Holes of the package stay holes; the file still gets its full length.
  if (r.copied >= kHoleAwareMin && ::ftruncate(out, static_cast<off_t>(r.copied)) != 0) {
    return VN_QARC_ERR_WRITE;
  }
  return VN_QARC_OK;
}

struct Extraction {
  const QarcHandle &h;
  ProgressMeter meter;
};

// Writes the file entry `n` at `name` inside `dir_fd`. A damaged entry
// fails before its file is opened; a file left part-written is removed.
int32_t extract_file(Extraction &x, const Node &n, int dir_fd, const char *name) {
  if (n.size_state != Field::kOk || n.offset_state != Field::kOk) return VN_QARC_ERR_INDEX;
  if (!entry_intact(x.h, n.offset, n.size)) return VN_QARC_ERR_READ;
  Fd out;
  if (int32_t rc = open_output(x.h, dir_fd, name, out)) return rc;
  const int32_t rc = write_content(x.h, n, out.get(), x.meter);
  if (rc != VN_QARC_OK) {
    out.reset();
    ::unlinkat(dir_fd, name, 0);
  }
  return rc;
}

// Extracts the members of `files` (the "files" of directory node `dir`) in
// index order into the directory open as `dir_fd` (-1 when it could not be
// made: its files then fail to open). As for reads, the first occurrence of
// a name is the entry; later duplicates are skipped.
int32_t extract_members(Extraction &x, const cJSON *files, uint32_t dir, int dir_fd) {
  if (!cJSON_IsObject(files) && !cJSON_IsArray(files)) return VN_QARC_OK;
  for (const cJSON *m = files->child; m != nullptr; m = m->next) {
    if (!safe_entry_name(x.h, m)) return VN_QARC_ERR_INDEX;
    const int64_t id = find_child(x.h, dir, m->string, std::strlen(m->string));
    if (id < 0) return VN_QARC_ERR_INDEX;
    const Node &n = x.h.lookup.nodes[static_cast<std::size_t>(id)];
    if (n.item != m) continue;  // a later duplicate
    if (!n.is_dir) {
      if (int32_t rc = extract_file(x, n, dir_fd, m->string)) return rc;
      continue;
    }
    Fd child;
    if (dir_fd >= 0) {
      ::mkdirat(dir_fd, m->string, 0777);
      child.reset(::openat(dir_fd, m->string,
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    }
    const cJSON *sub = cJSON_GetObjectItemCaseSensitive(m, "files");
    if (int32_t rc = extract_members(x, sub, static_cast<uint32_t>(id), child.get())) return rc;
  }
  return VN_QARC_OK;
}

// The sum of the sizes of the file entries that extraction writes.
uint64_t content_total(const QarcHandle &h) {
  uint64_t total = 0;
  for (const Node &n : h.lookup.nodes) {
    if (!n.is_dir && n.size_state == Field::kOk) total += n.size;
  }
  return total;
}

int32_t extract_handle(const QarcHandle *h, const char *dest_dir, vn_progress_fn fn,
                       void *user) {
  if (h == nullptr) return VN_QARC_ERR_NO_HANDLE;
  if (h->index == nullptr) return VN_QARC_ERR_NO_INDEX;
  if (dest_dir == nullptr) return VN_QARC_ERR_OPEN;
  // A root without "files" is no tree; taken as a file it would replace the
  // destination itself.
  const cJSON *files = cJSON_GetObjectItemCaseSensitive(h->index, "files");
  if (files == nullptr) return VN_QARC_ERR_INDEX;

  std::string dest(dest_dir);
  while (!dest.empty() && dest.back() == '/') dest.pop_back();
  if (!dest.empty()) ::mkdir(dest.c_str(), 0777);
  // The destination itself is the caller's path and may be a link; below it
  // nothing is followed.
  Fd root(::open(dest.empty() ? "/" : dest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Extraction x{*h, ProgressMeter{fn, user, fn != nullptr ? content_total(*h) : 0}};
  if (int32_t rc = extract_members(x, files, 0, root.get())) return rc;
  x.meter.finish();
  return VN_QARC_OK;
}

int32_t extract_all(const char *package_path, const char *dest_dir, vn_progress_fn fn,
                    void *user) {
  if (package_path == nullptr || dest_dir == nullptr) return VN_QARC_ERR_OPEN;
  auto h = std::make_unique<QarcHandle>();
  if (int32_t rc = open_file(package_path, *h)) return rc;
  if (int32_t rc = load_index(kLoadEncrypted, *h)) return rc;
  build_lookup(*h);
  return extract_handle(h.get(), dest_dir, fn, user);
}

int32_t store_file(QarcHandle *h, const char *entry_path, const char *dest_path) {
  QarcStat st;
  if (int32_t rc = vn_sdkcore_business_file_stat(h, entry_path, &st)) return rc;
  if (st.mode != VN_QARC_MODE_FILE) return VN_QARC_ERR_NOT_FILE;
  const Node *n = find_entry(*h, entry_path);
  if (n == nullptr) return VN_QARC_ERR_NOT_FOUND;
  if (n->size == 0) return VN_QARC_ERR_RANGE;
  // A damaged entry fails before anything is created.
  if (int32_t rc = resolve_file(h, entry_path, n)) return rc;
  if (dest_path == nullptr) return VN_QARC_ERR_OPEN;
  common::make_parent_dirs(dest_path);
  // Written beside the destination and put in place only when whole: an
  // entry that cannot be read leaves an existing file as it was.
  common::OutputFile out;
  if (!out.open(dest_path, ".qarc-", {.follow_links = false, .allow_streams = false})) {
    return VN_QARC_ERR_OPEN;
  }
  if (out.existing() && out.existing()->st_dev == h->dev && out.existing()->st_ino == h->ino) {
    return VN_QARC_ERR_OPEN;
  }
  ProgressMeter none;
  if (int32_t rc = write_content(*h, *n, out.fd(), none)) return rc;
  if (::ftruncate(out.fd(), static_cast<off_t>(n->size)) != 0) return VN_QARC_ERR_WRITE;
  return out.commit() ? VN_QARC_OK : VN_QARC_ERR_WRITE;
}

}  // namespace

}  // namespace vn::qarc

using vn::common::guard_c_entry;
namespace qarc = vn::qarc;

extern "C" {

int32_t vn_sdkcore_business_extract_all(const char *package_path, const char *dest_dir) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::extract_all(package_path, dest_dir, nullptr, nullptr); });
}

int32_t vn_sdkcore_business_extract_all_progress(const char *package_path, const char *dest_dir,
                                                 vn_progress_fn fn, void *user) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::extract_all(package_path, dest_dir, fn, user); });
}

int32_t vn_sdkcore_business_extract_handle(QarcHandle *handle, const char *target_dir) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::extract_handle(handle, target_dir, nullptr, nullptr); });
}

int32_t vn_sdkcore_business_extract_handle_progress(QarcHandle *handle, const char *target_dir,
                                                    vn_progress_fn fn, void *user) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::extract_handle(handle, target_dir, fn, user); });
}

int32_t vn_sdkcore_business_store_file(QarcHandle *handle, const char *entry_path,
                                       const char *dest_path) {
  return guard_c_entry(VN_QARC_ERR_READ,
                       [&] { return qarc::store_file(handle, entry_path, dest_path); });
}

}  // extern "C"
