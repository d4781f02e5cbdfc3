#include "common/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vn::common {

namespace {

std::string random_name(const std::string &prefix, int attempt) {
  uint64_t r = 0;
  if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<uint64_t>(::gettid()) << 40) ^ static_cast<uint64_t>(attempt);
  }
  char name[24];
  std::snprintf(name, sizeof name, "%016llx.tmp", static_cast<unsigned long long>(r));
  return prefix + name;
}

// The name through which an unnamed file can be linked into a directory
// without privileges (linkat with AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH).
std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

TempFile::~TempFile() {
  if (fd_.ok()) {
    fd_.reset();
    if (!unnamed_) ::unlink(path_.c_str());
  }
}

bool TempFile::create(const char *dest_path, const char *prefix, Naming naming, unsigned mode) {
  dest_ = dest_path;
  prefix_ = prefix;
  mode_ = mode;
  const std::size_t slash = dest_.rfind('/');
  dir_ = slash == std::string::npos ? std::string() : dest_.substr(0, slash + 1);
  unnamed_ = false;
#if defined(O_TMPFILE)
  if (naming == Naming::kUnnamedIfSupported) {
    const std::string dir = dir_.empty() ? std::string(".") : dir_;
    Fd f(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode_)));
    // Without /proc the file could never be given a name: use a named one.
    if (f.ok() && ::access(proc_fd_path(f.get()).c_str(), F_OK) == 0) {
      fd_ = std::move(f);
      unnamed_ = true;
      path_.clear();
      return true;
    }
  }
#else
  (void)naming;
#endif
  return create_named();
}

bool TempFile::create_named() {
  for (int attempt = 0; attempt < 16; ++attempt) {
    path_ = dir_ + random_name(prefix_, attempt);
    const int f = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                         static_cast<mode_t>(mode_));
    if (f >= 0) {
      fd_.reset(f);
      return true;
    }
    if (errno != EEXIST) break;
  }
  path_.clear();
  return false;
}

bool TempFile::commit() {
  if (!fd_.ok()) return false;
  if (unnamed_) return commit_unnamed();
  const bool ok = fd_.close() && ::rename(path_.c_str(), dest_.c_str()) == 0;
  if (!ok) ::unlink(path_.c_str());
  return ok;
}

bool TempFile::commit_unnamed() {
  const std::string self = proc_fd_path(fd_.get());
  // A missing destination gets the file straight away; an existing one is
  // replaced by a rename, which needs the file under a name of its own for
  // that one step.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, dest_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (fd_.close()) return true;
    ::unlink(dest_.c_str());
    return false;
  }
  if (errno != EEXIST) {
    fd_.reset();
    return false;
  }
  for (int attempt = 0; attempt < 16; ++attempt) {
    path_ = dir_ + random_name(prefix_, attempt);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      const bool ok = fd_.close() && ::rename(path_.c_str(), dest_.c_str()) == 0;
      if (!ok) ::unlink(path_.c_str());
      return ok;
    }
    if (errno != EEXIST) break;
  }
  path_.clear();
  fd_.reset();
  return false;
}

}  // namespace vn::common
