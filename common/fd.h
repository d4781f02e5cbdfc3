// Ownership of one file descriptor: closed exactly once, on every path.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace vn::common {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&other) noexcept : fd_(other.release()) {}
  Fd &operator=(Fd &&other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  bool ok() const noexcept { return fd_ >= 0; }

  // Gives the descriptor up without closing it.
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held (if any) and takes `fd` instead.
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now; false (errno set) when the kernel reports an error, which
  // for a written file can mean that data was lost.
  bool close() noexcept {
    if (fd_ < 0) return true;
    return ::close(release()) == 0;
  }

 private:
  int fd_ = -1;
};

// Opens `path` read-only, closed on exec, never as a controlling terminal,
// and without waiting: a FIFO with no writer (and nothing left in it) fails
// at once with ENXIO. A FIFO with a writer is then read as usual.
// (common/open_nonblocking.cpp)
Fd open_read(const char *path) noexcept;

}  // namespace vn::common
