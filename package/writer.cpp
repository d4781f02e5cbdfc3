// Packing a directory tree into a package, and converting a plain-index
// package into an encrypted one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/c_entry.h"
#include "common/dir.h"
#include "common/fd.h"
#include "common/free_deleter.h"
#include "common/full_io.h"
#include "common/make_parent_dirs.h"
#include "common/output_file.h"
#include "package/copy_range.h"
#include "package/progress_meter.h"
#include "package/qarc_internal.h"

namespace vn::qarc {

namespace {

using common::Fd;
using common::OutputFile;

// Files below this size are read straight into the output buffer; larger
// ones are copied file to file.
constexpr uint64_t kSmallFile = 256u << 10;
constexpr std::size_t kOutBuffer = 1u << 20;

struct PackDir {
  uint32_t parent;
  std::string name;
};

struct PackFile {
  uint32_t dir;
  std::string name;
  uint64_t size;  // as the walk saw it
};

struct FileId {
  dev_t dev;
  ino_t ino;
};

struct Walk {
  std::vector<PackDir> dirs;  // dirs[0] is the source directory itself
  std::vector<PackFile> files;
  uint64_t offset = 0;            // "offset" of the next file
  std::vector<FileId> ancestors;  // directories on the way down, for link loops
  bool skip_dest = false;
  FileId dest{};
  bool too_deep = false;  // a directory lies below VN_QARC_MAX_DEPTH
};

cJSON *new_object() {
  cJSON *o = cJSON_CreateObject();
  if (o == nullptr) throw std::bad_alloc();
  return o;
}

void add(cJSON *obj, const char *name, cJSON *item) {
  if (item == nullptr || !cJSON_AddItemToObject(obj, name, item)) {
    cJSON_Delete(item);
    throw std::bad_alloc();
  }
}

// For the fixed member names: the tree points at the literal instead of
// holding a copy per entry.
void add_fixed(cJSON *obj, const char *literal, cJSON *item) {
  if (item == nullptr || !cJSON_AddItemToObjectCS(obj, literal, item)) {
    cJSON_Delete(item);
    throw std::bad_alloc();
  }
}

bool is_ancestor(const Walk &w, const struct stat &st) {
  for (const FileId &a : w.ancestors) {
    if (a.dev == st.st_dev && a.ino == st.st_ino) return true;
  }
  return false;
}

// Lists the directory open as `fd` (taken over; -1 when it could not be
// opened, which leaves its "files" empty) into `obj`, `depth` levels below
// the source. Symbolic links are followed, except back into a directory on
// the way down. A directory deeper than the limit stops the walk.
void walk_dir(Walk &w, int fd, uint32_t dir_id, cJSON *obj, const std::string &path,
              unsigned depth) {
  cJSON *files = new_object();
  add_fixed(obj, "files", files);
  if (fd < 0) return;
  if (w.too_deep) {
    ::close(fd);
    return;
  }
  common::Dir d(::fdopendir(fd));
  if (d == nullptr) {
    ::close(fd);
    return;
  }
  const int dfd = ::dirfd(d.get());
  while (const struct dirent *e = ::readdir(d.get())) {
    const char *name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(dfd, name, &st, 0) != 0) {
      std::fprintf(stderr, "Failed to get file information for %s/%s\n", path.c_str(), name);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (depth + 1 > VN_QARC_MAX_DEPTH) {
        w.too_deep = true;
        return;
      }
      cJSON *entry = new_object();
      add(files, name, entry);
      if (is_ancestor(w, st)) {
        add_fixed(entry, "files", new_object());
        continue;
      }
      const auto id = static_cast<uint32_t>(w.dirs.size());
      w.dirs.push_back({dir_id, name});
      w.ancestors.push_back({st.st_dev, st.st_ino});
      walk_dir(w, ::openat(dfd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC), id, entry,
               path + "/" + name, depth + 1);
      if (w.too_deep) return;
      w.ancestors.pop_back();
    } else if (S_ISREG(st.st_mode)) {
      if (w.skip_dest && st.st_dev == w.dest.dev && st.st_ino == w.dest.ino) continue;
      cJSON *entry = new_object();
      add(files, name, entry);
      const auto size = static_cast<uint64_t>(st.st_size);
      char offset[24];
      std::snprintf(offset, sizeof offset, "%" PRIu64, w.offset);
      add_fixed(entry, "size", cJSON_CreateNumber(static_cast<double>(size)));
      add_fixed(entry, "offset", cJSON_CreateString(offset));
      w.files.push_back({dir_id, name, size});
      w.offset += size;
    }
    // Pipes, sockets and devices are left out: their content has no size.
  }
}

// Keeps the chain of directories open from the source down to the file
// being copied; files come in walk order, so each directory opens once.
struct DirChain {
  const std::vector<PackDir> &dirs;
  std::vector<std::pair<uint32_t, Fd>> open;  // open[0]: the source

  int fd_for(uint32_t dir) {
    if (open.back().first == dir) return open.back().second.get();
    std::vector<uint32_t> chain;
    for (uint32_t d = dir; d != 0; d = dirs[d].parent) chain.push_back(d);
    std::size_t depth = 0;  // matching levels below the source
    while (depth < chain.size() && depth + 1 < open.size() &&
           open[depth + 1].first == chain[chain.size() - 1 - depth]) {
      ++depth;
    }
    open.resize(depth + 1);
    for (std::size_t i = depth; i < chain.size(); ++i) {
      const uint32_t d = chain[chain.size() - 1 - i];
      const int parent = open.back().second.get();
      int f = parent < 0 ? -1
                         : ::openat(parent, dirs[d].name.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      open.emplace_back(d, Fd(f));
    }
    return open.back().second.get();
  }
};

struct Output {
  int fd;
  uint64_t pos;  // file position of buf[0]
  std::unique_ptr<char[]> buf{new char[kOutBuffer]};
  std::size_t used = 0;

  bool flush() {
    if (used == 0) return true;
    if (common::pwrite_full(fd, buf.get(), used, pos) != used) return false;
    pos += used;
    used = 0;
    return true;
  }
};

// Reads a small file whole into the output buffer; one byte more is asked
// for so that a file that grew since the walk is noticed.
int32_t copy_small(int in, const PackFile &f, Output &out) {
  if (kOutBuffer - out.used < f.size + 1 && !out.flush()) return VN_QARC_ERR_WRITE;
  char *p = out.buf.get() + out.used;
  const uint64_t want = f.size + 1;
  uint64_t got = 0;
  while (got < want) {
    ssize_t k = ::read(in, p + got, want - got);
    if (k < 0) {
      if (errno == EINTR) continue;
      return VN_QARC_ERR_READ;
    }
    if (k == 0) break;
    got += static_cast<uint64_t>(k);
    if (got == f.size) break;  // a short read at the expected size: the end
  }
  if (got != f.size) return VN_QARC_ERR_READ;
  out.used += f.size;
  return VN_QARC_OK;
}

int32_t copy_large(int in, const PackFile &f, Output &out, ProgressMeter &meter) {
  if (!out.flush()) return VN_QARC_ERR_WRITE;
  struct stat st;
  if (::fstat(in, &st) != 0 || static_cast<uint64_t>(st.st_size) != f.size) {
    return VN_QARC_ERR_READ;
  }
  const CopyResult r = copy_range_metered(in, 0, f.size, out.fd, out.pos, f.size, meter);
  if (r.write_error) return VN_QARC_ERR_WRITE;
  if (r.read_error || r.copied != f.size) return VN_QARC_ERR_READ;
  // Nothing may follow: not a byte, and not an error either.
  char extra;
  if (common::pread_full(in, &extra, 1, f.size) != 0 || errno != 0) return VN_QARC_ERR_READ;
  out.pos += f.size;
  return VN_QARC_OK;
}

int32_t copy_files(const Walk &w, int src_fd, int out_fd, uint64_t data_pos,
                   ProgressMeter &meter) {
  DirChain chain{w.dirs, {}};
  chain.open.emplace_back(0, Fd(::dup(src_fd)));
  Output out{out_fd, data_pos};
  for (const PackFile &f : w.files) {
    const int dir = chain.fd_for(f.dir);
    Fd in(dir < 0 ? -1
                  : ::openat(dir, f.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!in.ok()) return VN_QARC_ERR_OPEN;
    if (f.size < kSmallFile) {
      if (int32_t rc = copy_small(in.get(), f, out)) return rc;
      meter.advance(f.size);
    } else if (int32_t rc = copy_large(in.get(), f, out, meter)) {
      return rc;
    }
  }
  return out.flush() ? VN_QARC_OK : VN_QARC_ERR_WRITE;
}

using Text = common::MallocPtr<char>;

Text print_index(const cJSON *root) {
  Text text(cJSON_PrintUnformatted(root));
  if (text == nullptr) throw std::bad_alloc();
  return text;
}

// Creates the new package beside `dest` (beside the final target of a
// symbolic link there, which it replaces while the link stays) and writes
// its preamble and encrypted index. Unnamed where possible: a pack killed
// before the end leaves no file. Anything at `dest` but a regular file is
// refused, never replaced.
int32_t start_package(const char *dest, const std::string &index, OutputFile &tmp) {
  common::make_parent_dirs(dest);
  if (!tmp.open(dest, ".qarc-", {.follow_links = true, .allow_streams = false})) {
    return VN_QARC_ERR_OPEN;
  }
  unsigned char pre[16];
  put_preamble(pre, static_cast<uint32_t>(index.size()));
  if (common::pwrite_full(tmp.fd(), pre, sizeof pre, 0) != sizeof pre ||
      common::pwrite_full(tmp.fd(), index.data(), index.size(), sizeof pre) != index.size()) {
    return VN_QARC_ERR_WRITE;
  }
  return VN_QARC_OK;
}

int32_t finish_package(OutputFile &tmp, uint64_t total) {
  // Holes copied as holes at the very end still count in the length.
  if (::ftruncate(tmp.fd(), static_cast<off_t>(total)) != 0) return VN_QARC_ERR_WRITE;
  return tmp.commit() ? VN_QARC_OK : VN_QARC_ERR_OPEN;
}

int32_t pack_all(const char *src_dir, const char *dest_path, vn_progress_fn fn, void *user) {
  if (src_dir == nullptr || dest_path == nullptr) return VN_QARC_ERR_OPEN;
  Fd src(::open(src_dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!src.ok()) return VN_QARC_ERR_OPEN;
  Walk w;
  w.dirs.push_back({0, std::string()});
  struct stat st;
  if (::stat(dest_path, &st) == 0 && S_ISREG(st.st_mode)) {
    w.skip_dest = true;
    w.dest = {st.st_dev, st.st_ino};
  }
  if (::fstat(src.get(), &st) != 0) return VN_QARC_ERR_OPEN;
  w.ancestors.push_back({st.st_dev, st.st_ino});

  Text index;
  {
    std::unique_ptr<cJSON, void (*)(cJSON *)> root(new_object(), cJSON_Delete);
    add_fixed(root.get(), "version", cJSON_CreateString(kDefaultVersion));
    walk_dir(w, ::dup(src.get()), 0, root.get(), src_dir, 0);
    if (w.too_deep) return VN_QARC_ERR_TOO_DEEP;
    if (w.files.empty()) return VN_QARC_ERR_OPEN;
    index = print_index(root.get());
  }
  std::string encrypted;
  if (!encrypt_index_checked(index.get(), encrypted)) return VN_QARC_ERR_ROUND_TRIP;
  index.reset();

  OutputFile tmp;
  if (int32_t rc = start_package(dest_path, encrypted, tmp)) return rc;
  const uint64_t data_pos = kPreambleSize + encrypted.size();
  ProgressMeter meter{fn, user, w.offset};
  if (int32_t rc = copy_files(w, src.get(), tmp.fd(), data_pos, meter)) return rc;
  if (int32_t rc = finish_package(tmp, data_pos + w.offset)) return rc;
  meter.finish();
  return VN_QARC_OK;
}

int32_t convert(const char *src_path, const char *dest_path) {
  if (src_path == nullptr || dest_path == nullptr) return VN_QARC_ERR_OPEN;
  QarcHandle h;
  if (int32_t rc = open_file(src_path, h)) return rc;
  if (int32_t rc = load_index(0, h)) return rc;
  // cJSON takes a leading number and ignores what follows, so an encrypted
  // index whose base64 text starts with a digit would "parse"; only an object
  // is an index, anything else would make a package no reader can use.
  if (!cJSON_IsObject(h.index)) return VN_QARC_ERR_INDEX;
  // The parser keeps a member name cut at a zero byte: written back, it
  // would name another entry than the one read. Refused, as the reader of
  // an encrypted index refuses it for extraction.
  if (!h.zero_named.empty()) return VN_QARC_ERR_INDEX;
  std::string encrypted;
  if (!encrypt_index_checked(print_index(h.index).get(), encrypted)) {
    return VN_QARC_ERR_ROUND_TRIP;
  }
  OutputFile tmp;
  if (int32_t rc = start_package(dest_path, encrypted, tmp)) return rc;
  const uint64_t data_len = data_length(h);
  const uint64_t data_pos = kPreambleSize + encrypted.size();
  const CopyResult r =
      copy_range(h.fd.get(), h.data_base, h.length, tmp.fd(), data_pos, data_len);
  if (r.write_error) return VN_QARC_ERR_WRITE;
  if (r.read_error || r.copied != data_len) return VN_QARC_ERR_READ;
  return finish_package(tmp, data_pos + data_len);
}

}  // namespace

}  // namespace vn::qarc

using vn::common::guard_c_entry;
namespace qarc = vn::qarc;

extern "C" {

int32_t vn_sdkcore_business_pack_all(const char *src_dir, const char *dest_path) {
  return guard_c_entry(VN_QARC_ERR_WRITE,
                       [&] { return qarc::pack_all(src_dir, dest_path, nullptr, nullptr); });
}

int32_t vn_sdkcore_business_pack_all_progress(const char *src_dir, const char *dest_path,
                                              vn_progress_fn fn, void *user) {
  return guard_c_entry(VN_QARC_ERR_WRITE,
                       [&] { return qarc::pack_all(src_dir, dest_path, fn, user); });
}

int32_t vn_sdkcore_business_convert(const char *src_path, const char *dest_path) {
  return guard_c_entry(VN_QARC_ERR_WRITE, [&] { return qarc::convert(src_path, dest_path); });
}

}  // extern "C"
