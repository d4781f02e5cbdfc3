/*
 * Copies byte ranges between two descriptors with positioned calls only. copy_range clamps the
 * range to the source size and, for long ranges, walks the source's data extents with
 * SEEK_DATA/SEEK_HOLE. It hands each extent to copy_data, which uses copy_file_range and falls
 * back to copy_buffered when the kernel refuses the pair. copy_range_metered cuts the copy into 8
 * MiB steps of copy_range and reports each step to the meter; errno sorts failures into the read
 * or the write side.
 */
#include "package/copy_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/full_io.h"

namespace vn::qarc {

namespace {

// One 128 KiB buffer per thread, made on first use and kept, so concurrent copies never share it.
constexpr std::size_t kBufferSize = 128u << 10;
// Each copy_file_range call asks for at most 1 GiB.
constexpr uint64_t kMaxIo = 1u << 30;

char *copy_buffer() {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer.reset(new char[kBufferSize]);
  return buffer.get();
}

// Errors that belong to the destination: no space, file too large, quota, read-only filesystem.
bool is_write_errno(int e) { return e == ENOSPC || e == EFBIG || e == EDQUOT || e == EROFS; }

// Copies [pos, pos + len) through the buffer; returns bytes copied.
uint64_t copy_buffered(int in, uint64_t pos, int out, uint64_t out_pos, uint64_t len,
                       CopyResult &r) {
  char *buf = copy_buffer();
  uint64_t done = 0;
  while (done < len) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(len - done, kBufferSize));
    const std::size_t got = common::pread_full(in, buf, want, pos + done);
    // A short read with errno set is taken as a read failure; one without is the source ending.
    if (got < want && errno != 0) {
      r.read_error = true;
      return done;
    }
    if (got > 0 && common::pwrite_full(out, buf, got, out_pos + done) != got) {
      r.write_error = true;
      return done;
    }
    done += got;
    if (got < want) break;  // the source ended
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
    // The kernel cannot copy between these two files; the rest goes through the buffer from where
    // it stopped, e.g. after 3 MiB done, the buffered copy starts at pos + 3 MiB.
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

CopyResult copy_range(int in, uint64_t in_pos, uint64_t in_size, int out, uint64_t out_pos,
                      uint64_t len) {
  CopyResult r;
  // e.g. in_pos 10, in_size 100, len 200 gives avail 90; an in_pos at or past in_size gives 0, and
  // nothing is copied.
  const uint64_t avail = in_pos >= in_size ? 0 : std::min(len, in_size - in_pos);
  const uint64_t end = in_pos + avail;
  bool hole_aware = avail >= kHoleAwareMin;
  uint64_t pos = in_pos;
  while (pos < end) {
    uint64_t seg_end = end;
    if (hole_aware) {
      off_t data = ::lseek(in, static_cast<off_t>(pos), SEEK_DATA);
      if (data < 0) {
        if (errno == ENXIO) {
          // No data after pos: a hole up to the end of the file, which
          // counts only as far as the file still reaches. Past that the
          // file shrank, and the copy falls short.
          struct stat st;
          const uint64_t size = ::fstat(in, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
          pos = std::max(pos, std::min(end, size));
          break;
        }
        hole_aware = false;  // no hole support: copy everything
      } else if (static_cast<uint64_t>(data) >= end) {
        pos = end;
        break;
      } else {
        pos = static_cast<uint64_t>(data);
        // If SEEK_HOLE fails, seg_end stays at end and the rest is copied as one segment.
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole > data) seg_end = std::min<uint64_t>(end, static_cast<uint64_t>(hole));
      }
    }
    const uint64_t want = seg_end - pos;
    const uint64_t n = copy_data(in, pos, out, out_pos + (pos - in_pos), want, r);
    pos += n;
    if (n < want) break;
  }
  // Skipped holes count as copied.
  r.copied = pos - in_pos;
  return r;
}

CopyResult copy_range_metered(int in, uint64_t in_pos, uint64_t in_size, int out,
                              uint64_t out_pos, uint64_t len, ProgressMeter &meter) {
  if (meter.fn == nullptr) return copy_range(in, in_pos, in_size, out, out_pos, len);
  // Steps long enough that reporting costs nothing, short enough that a
  // large file shows movement several times a second.
  constexpr uint64_t kStep = uint64_t{8} << 20;
  CopyResult total;
  while (total.copied < len) {
    const uint64_t want = std::min(kStep, len - total.copied);
    const CopyResult r = copy_range(in, in_pos + total.copied, in_size, out,
                                    out_pos + total.copied, want);
    total.copied += r.copied;
    meter.advance(r.copied);
    // e.g. len 20 MiB runs as steps of 8, 8 and 4 MiB; a failing step keeps the earlier steps'
    // bytes in copied.
    if (r.read_error || r.write_error || r.copied < want) {
      total.read_error = r.read_error;
      total.write_error = r.write_error;
      break;
    }
  }
  return total;
}

}  // namespace vn::qarc
