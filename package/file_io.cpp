/*
 * Low-level file helpers. Fd owns one descriptor and closes it on reset or destruction, and
 * pread_full and pwrite_full loop positioned I/O until done. copy_range copies a clamped range
 * hole-aware, through copy_file_range or a per-thread buffer. TempFile writes beside a destination
 * and is used in order: create, write through its fd, then commit; one never committed is removed
 * by its destructor.
 */
#include "package/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

namespace qarc {

namespace {

constexpr std::size_t kBufferSize = 128u << 10;
constexpr uint64_t kMaxIo = 1u << 30;

char *copy_buffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kBufferSize]);
  return buffer.get();
}

bool is_write_errno(int e) { return e == ENOSPC || e == EFBIG || e == EDQUOT || e == EROFS; }

// Copies [pos, pos + len) through the buffer; returns bytes copied.
uint64_t copy_buffered(int in, uint64_t pos, int out, uint64_t out_pos, uint64_t len,
                       CopyResult &r) {
  char *buf = copy_buffer();
  uint64_t done = 0;
  while (done < len) {
    uint64_t want = std::min<uint64_t>(len - done, kBufferSize);
    // pread_full gives -1 on error and fewer bytes than asked at end of file; a short count means
    // the source ended.
    int64_t got = pread_full(in, buf, want, pos + done);
    if (got < 0) {
      r.read_error = true;
      return done;
    }
    if (got > 0 && !pwrite_full(out, buf, static_cast<uint64_t>(got), out_pos + done)) {
      r.write_error = true;
      return done;
    }
    done += static_cast<uint64_t>(got);
    if (static_cast<uint64_t>(got) < want) break;
  }
  return done;
}

uint64_t copy_data(int in, uint64_t pos, int out, uint64_t out_pos, uint64_t len, CopyResult &r) {
  loff_t ip = static_cast<loff_t>(pos);
  loff_t op = static_cast<loff_t>(out_pos);
  uint64_t done = 0;
  while (done < len) {
    ssize_t k = ::copy_file_range(in, &ip, out, &op, std::min(len - done, kMaxIo), 0);
    if (k > 0) {
      done += static_cast<uint64_t>(k);
      continue;
    }
    if (k == 0) return done;  // the source ended early
    if (errno == EINTR) continue;
    // The kernel refuses this pair of files; the buffered copy takes over at the first byte not
    // yet copied.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF || errno == EPERM || errno == ETXTBSY) {
      return done + copy_buffered(in, pos + done, out, out_pos + done, len - done, r);
    }
    if (is_write_errno(errno)) {
      r.write_error = true;
    } else {
      r.read_error = true;
    }
    return done;
  }
  return done;
}

}  // namespace

// The self-check matters: on a self-move, reset would close the descriptor and the object would
// end up holding -1.
Fd &Fd::operator=(Fd &&o) noexcept {
  if (this != &o) {
    reset(o.fd);
    o.fd = -1;
  }
  return *this;
}

Fd::~Fd() { reset(); }

void Fd::reset(int f) {
  if (fd >= 0) ::close(fd);
  fd = f;
}

int open_read(const char *path) { return ::open(path, O_RDONLY | O_CLOEXEC); }

// Reads until it has len bytes, reaches end of file (returns the shorter count) or hits an error
// other than EINTR (returns -1, dropping what was read); each call asks for at most 1 GiB.
int64_t pread_full(int fd, void *buf, uint64_t len, uint64_t pos) {
  auto *p = static_cast<char *>(buf);
  uint64_t done = 0;
  while (done < len) {
    ssize_t k = ::pread(fd, p + done, std::min(len - done, kMaxIo),
                        static_cast<off_t>(pos + done));
    if (k > 0) {
      done += static_cast<uint64_t>(k);
    } else if (k == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<int64_t>(done);
}

bool pwrite_full(int fd, const void *buf, uint64_t len, uint64_t pos) {
  const auto *p = static_cast<const char *>(buf);
  uint64_t done = 0;
  while (done < len) {
    ssize_t k = ::pwrite(fd, p + done, std::min(len - done, kMaxIo),
                         static_cast<off_t>(pos + done));
    if (k > 0) {
      done += static_cast<uint64_t>(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

CopyResult copy_range(int in, uint64_t in_pos, uint64_t in_size, int out, uint64_t out_pos,
                      uint64_t len) {
  CopyResult r;
  const uint64_t avail = in_pos >= in_size ? 0 : std::min(len, in_size - in_pos);
  const uint64_t end = in_pos + avail;
  bool hole_aware = avail >= kHoleAwareMin;
  uint64_t pos = in_pos;
  while (pos < end) {
    uint64_t seg_end = end;
    if (hole_aware) {
      off_t data = ::lseek(in, static_cast<off_t>(pos), SEEK_DATA);
      if (data < 0) {
        if (errno == ENXIO) {  // only a hole is left before the end
          pos = end;
          break;
        }
        hole_aware = false;  // no hole support: copy everything
      } else if (static_cast<uint64_t>(data) >= end) {
        pos = end;
        break;
      } else {
        pos = static_cast<uint64_t>(data);
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole > data) seg_end = std::min<uint64_t>(end, static_cast<uint64_t>(hole));
      }
    }
    const uint64_t want = seg_end - pos;
    const uint64_t n = copy_data(in, pos, out, out_pos + (pos - in_pos), want, r);
    pos += n;
    if (n < want) break;
  }
  r.copied = pos - in_pos;
  return r;
}

// A committed file leaves an empty Fd, so only an unfinished temporary file is unlinked.
TempFile::~TempFile() {
  if (fd.ok()) {
    fd.reset();
    ::unlink(path.c_str());
  }
}

bool TempFile::create(const char *dest_path) {
  dest = dest_path;
  const std::size_t slash = dest.rfind('/');
  // dir keeps the trailing slash: "out/a.bin" gives "out/", and a bare name gives "", the current
  // directory.
  const std::string dir = slash == std::string::npos ? std::string() : dest.substr(0, slash + 1);
  // O_EXCL refuses an existing name with EEXIST, which tries a fresh name, up to 16 times; any
  // other error stops at once.
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint64_t r = 0;
    // Without 8 random bytes, the name mixes the clock, the thread id and the attempt number.
    if (::getrandom(&r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
      r = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<uint64_t>(::gettid()) << 40) ^ static_cast<uint64_t>(attempt);
    }
    char name[40];
    // ".qarc-", 16 hex digits and ".tmp" make 26 characters, within the 40-byte array.
    std::snprintf(name, sizeof name, ".qarc-%016llx.tmp", static_cast<unsigned long long>(r));
    path = dir + name;
    int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f >= 0) {
      fd.reset(f);
      return true;
    }
    if (errno != EEXIST) break;
  }
  path.clear();
  return false;
}

bool TempFile::commit() {
  if (!fd.ok()) return false;
  // The descriptor leaves the Fd first, so the destructor neither closes nor unlinks again.
  int f = fd.fd;
  fd.fd = -1;
  // A close error counts as failure; rename then replaces dest in one step, since the temporary
  // file sits in dest's directory.
  bool ok = ::close(f) == 0 && ::rename(path.c_str(), dest.c_str()) == 0;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace qarc
