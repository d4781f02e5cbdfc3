#include "common/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/open_nonblocking.h"

namespace vn::common {

bool final_target(const std::string &path, std::string &out) {
  std::string at = path;
  // As many as the kernel follows for one path.
  for (int hops = 0; hops < 40; ++hops) {
    char buf[4096];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
    if (n < 0) {
      out = at;
      return true;  // no link (or nothing there): this is the file
    }
    if (static_cast<std::size_t>(n) == sizeof buf) {
      errno = ENAMETOOLONG;
      return false;
    }
    // The links of /proc (a descriptor's, /dev/stdout's) name no file that
    // a rename could replace: the open descriptor is the file.
    if (at.starts_with("/proc/")) {
      errno = EXDEV;
      return false;
    }
    std::string target(buf, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory.
    const std::size_t slash = at.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = at.substr(0, slash + 1) + target;
    at = std::move(target);
  }
  errno = ELOOP;
  return false;
}

bool OutputFile::open(const char *path, const char *prefix, const Rules &rules) {
  if (path[0] == '\0' || path[std::strlen(path) - 1] == '/') {
    errno = EISDIR;  // names a directory, not a file
    return false;
  }
  struct stat st;
  if ((rules.follow_links ? ::stat(path, &st) : ::lstat(path, &st)) == 0) {
    existing_ = st;
    if (!S_ISREG(st.st_mode)) {
      if (rules.allow_streams && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        direct_ = open_output(path);
        return direct_.ok();
      }
      errno = EEXIST;
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }
  std::string target = path;
  if (rules.follow_links && !final_target(path, target)) {
    // A regular file behind a descriptor's link: written in place, as the
    // holder of that descriptor expects, where streams are allowed.
    if (errno != EXDEV || !rules.allow_streams || !existing_) return false;
    direct_ = open_output(path, O_TRUNC);
    return direct_.ok();
  }
  if (!temp_.create(target.c_str(), prefix, TempFile::Naming::kUnnamedIfSupported, rules.mode)) {
    return false;
  }
  // No wider access than the file it replaces had.
  if (existing_ && ::fchmod(temp_.fd(), existing_->st_mode & rules.mode & 0777) != 0) {
    return false;
  }
  return true;
}

bool OutputFile::commit() {
  if (direct_.ok()) return direct_.close();
  return temp_.commit();
}

}  // namespace vn::common
