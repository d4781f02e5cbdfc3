#include "common/open_nonblocking.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vn::common {

namespace {

// Whether the FIFO open without blocking as `fd` has a writer or holds
// data. tee() looks at the FIFO's content without taking it: 0 means empty
// with no writer, EAGAIN empty with a writer.
bool fifo_has_writer(int fd) {
  int scratch[2];
  if (::pipe2(scratch, O_CLOEXEC | O_NONBLOCK) != 0) return true;
  const ssize_t k = ::tee(fd, scratch[1], 1, SPLICE_F_NONBLOCK);
  ::close(scratch[0]);
  ::close(scratch[1]);
  // Any other failure of tee: let the reads tell.
  return k != 0;
}

// Clears O_NONBLOCK again so that reads and writes wait as usual.
Fd blocking(Fd fd) {
  if (!fd.ok()) return fd;
  const int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return Fd();
  return fd;
}

}  // namespace

Fd open_read(const char *path) noexcept {
  Fd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.ok()) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Fd();
  if (S_ISFIFO(st.st_mode) && !fifo_has_writer(fd.get())) {
    errno = ENXIO;
    return Fd();
  }
  return blocking(std::move(fd));
}

Fd open_output(const char *path, int flags, unsigned mode) noexcept {
  // O_NONBLOCK makes the open of a FIFO without a reader fail (ENXIO).
  return blocking(Fd(::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags,
                            static_cast<mode_t>(mode))));
}

}  // namespace vn::common
