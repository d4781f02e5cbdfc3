#include "common/temp_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vn::common {

TempFile::~TempFile() {
  if (fd_.ok()) {
    fd_.reset();
    ::unlink(path_.c_str());
  }
}

bool TempFile::create(const char *dest_path, const char *prefix) {
  dest_ = dest_path;
  const std::size_t slash = dest_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : dest_.substr(0, slash + 1);
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t r = 0;
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
      r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<uint64_t>(::gettid()) << 40) ^ static_cast<uint64_t>(attempt);
    }
    char name[24];
    std::snprintf(name, sizeof name, "%016llx.tmp", static_cast<unsigned long long>(r));
    path_ = dir + prefix + name;
    const int f = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  const bool ok = fd_.close() && ::rename(path_.c_str(), dest_.c_str()) == 0;
  if (!ok) ::unlink(path_.c_str());
  return ok;
}

}  // namespace vn::common
