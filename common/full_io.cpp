#include "common/full_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vn::common {

namespace {

// One system call moves at most this much, well below what the kernel
// accepts in one transfer on every target.
constexpr std::size_t kMaxStep = std::size_t{1} << 30;

// Drives `step(done, want)` (one system call for `want` bytes at `done`)
// until `len` bytes moved or it stops; sets errno as full_io.h describes.
template <typename Step>
std::size_t transfer(std::size_t len, bool reading, Step step) {
  std::size_t done = 0;
  while (done < len) {
    const ssize_t k = step(done, std::min(len - done, kMaxStep));
    if (k > 0) {
      done += static_cast<std::size_t>(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      // 0 is the end of the file for a read; a write that takes nothing
      // cannot finish.
      if (k == 0) errno = reading ? 0 : EIO;
      break;
    }
  }
  return done;
}

}  // namespace

std::size_t read_full(int fd, void *buf, std::size_t len) {
  auto *p = static_cast<char *>(buf);
  return transfer(len, true, [&](std::size_t at, std::size_t n) { return ::read(fd, p + at, n); });
}

std::size_t write_full(int fd, const void *buf, std::size_t len) {
  const auto *p = static_cast<const char *>(buf);
  return transfer(len, false,
                  [&](std::size_t at, std::size_t n) { return ::write(fd, p + at, n); });
}

std::size_t pread_full(int fd, void *buf, std::size_t len, uint64_t pos) {
  auto *p = static_cast<char *>(buf);
  return transfer(len, true, [&](std::size_t at, std::size_t n) {
    return ::pread(fd, p + at, n, static_cast<off_t>(pos + at));
  });
}

std::size_t pwrite_full(int fd, const void *buf, std::size_t len, uint64_t pos) {
  const auto *p = static_cast<const char *>(buf);
  return transfer(len, false, [&](std::size_t at, std::size_t n) {
    return ::pwrite(fd, p + at, n, static_cast<off_t>(pos + at));
  });
}

}  // namespace vn::common
