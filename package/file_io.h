// File descriptors and content copies shared by the reader, the extractor
// and the writer. Every copy is positioned (no shared file offsets), so one
// package descriptor may serve several threads at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace qarc {

// Owns one file descriptor; closes it on destruction.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  Fd(Fd &&o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd &operator=(Fd &&o) noexcept;
  ~Fd();
  bool ok() const { return fd >= 0; }
  void reset(int f = -1);
};

int open_read(const char *path);

// Reads exactly `len` bytes at `pos`, retrying short reads; returns the
// count read, which is below `len` only at the end of the file, or -1.
int64_t pread_full(int fd, void *buf, uint64_t len, uint64_t pos);

// Writes all `len` bytes at `pos`; false on any failure.
bool pwrite_full(int fd, const void *buf, uint64_t len, uint64_t pos);

// Ranges at least this long are copied hole-aware; below it the two extra
// seeks cost more than they could save.
constexpr uint64_t kHoleAwareMin = uint64_t{1} << 20;

// Outcome of copy_range: bytes copied, or which side failed.
struct CopyResult {
  uint64_t copied = 0;
  bool read_error = false;
  bool write_error = false;
};

// Copies `len` bytes from `in` at `in_pos` to `out` at `out_pos`, stopping
// early where `in` ends (`in_size` is its size). Long ranges keep holes of
// the source as holes (the caller extends `out` to its final size), go
// through copy_file_range where the kernel offers it, and otherwise move
// through a fixed buffer: memory never depends on `len`.
CopyResult copy_range(int in, uint64_t in_pos, uint64_t in_size, int out, uint64_t out_pos,
                      uint64_t len);

// A file created beside `dest` under a random name, renamed over `dest` by
// commit() and removed on destruction otherwise.
struct TempFile {
  std::string path;
  std::string dest;
  Fd fd;
  TempFile() = default;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile();
  // Creates the file (mode 0666 under the umask); false when it cannot.
  bool create(const char *dest_path);
  // Closes and renames into place; false (file removed) on failure.
  bool commit();
};

}  // namespace qarc
