/*
 * Loops read and write until the whole length has moved, retrying any call a signal interrupted;
 * both return the count moved so far.
 */
#include "decompress/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace vn_decompress {

std::size_t read_full(int fd, uint8_t *buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = ::read(fd, buf + done, len - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // End of file, a write that takes nothing, or any other error stops the loop with the short
      // count.
      break;
    }
  }
  return done;
}

std::size_t write_full(int fd, const uint8_t *buf, std::size_t len) {
  std::size_t done = 0;
  while (done < len) {
    ssize_t n = ::write(fd, buf + done, len - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

}  // namespace vn_decompress
