// Owners for the resources of one decompression: a file descriptor, a heap
// buffer and a decoder context, each released once on every path.
#pragma once

#include <unistd.h>
#include <zstd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace vn_decompress {

struct FreeDeleter {
  void operator()(void *p) const { std::free(p); }
};
using HeapBytes = std::unique_ptr<uint8_t, FreeDeleter>;

inline HeapBytes alloc_bytes(std::size_t n) {
  return HeapBytes(static_cast<uint8_t *>(std::malloc(n)));
}

struct DCtxDeleter {
  void operator()(ZSTD_DCtx *d) const { ZSTD_freeDCtx(d); }
};
using DCtx = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // Closes now; false when the kernel reports that written data was lost.
  bool close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

}  // namespace vn_decompress
