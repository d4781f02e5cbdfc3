// A compressed file into a file: vn_sdkcore_business_decompress_stream and
// its form with progress, vn_sdkcore_business_decompress_stream_progress.
#include <fcntl.h>
#include <sys/stat.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>

#include "common/c_entry.h"
#include "common/fd.h"
#include "common/full_io.h"
#include "common/make_parent_dirs.h"
#include "common/output_file.h"
#include "decompress/owned.h"
#include "decompress/status.h"
#include "decompress/write_behind.h"
#include "vornaltcore/decompress.h"

namespace vn::decompress {

namespace {

// Reports how much of the input the decoder has taken. The total is the
// input's size when it was opened; should more be read than that (the file
// grew, or it is not a regular file) the total follows what was read.
class InputProgress {
 public:
  InputProgress(vn_progress_fn fn, void *user, uint64_t total)
      : fn_(fn), user_(user), total_(total) {}
  void consumed(std::size_t n) {
    done_ += n;
    total_ = std::max(total_, done_);
    if (fn_ != nullptr) fn_(done_, total_, user_);
  }
  // The last call of a run that succeeded, once the output is complete:
  // everything read was decoded, so done and total are equal.
  void finished() {
    total_ = done_;
    if (fn_ != nullptr) fn_(done_, total_, user_);
  }

 private:
  vn_progress_fn fn_;
  void *user_;
  uint64_t done_ = 0;
  uint64_t total_;
};

// Feeds the whole input through the decoder. Input is read in chunks of
// ZSTD_DStreamInSize() bytes and each decoder call gets a fresh output window
// of ZSTD_DStreamOutSize() bytes, so what reaches the file before a decoder
// error does not depend on anything but the input. A failed write stops the
// decoding at the next call.
int32_t run(int in_fd, uint8_t *in_buf, std::size_t in_size, ZSTD_DCtx *dctx,
            WriteBehind &out, InputProgress &progress) {
  std::size_t n = common::read_full(in_fd, in_buf, in_size);
  if (n == 0) return kTruncated;
  std::size_t last = 1;
  while (n > 0) {
    ZSTD_inBuffer in = {in_buf, n, 0};
    // Until the piece is taken and the decoder left room in its window: a
    // full window may mean output is still held, which the end of the input
    // would otherwise lose.
    for (bool more = true; more;) {
      ZSTD_outBuffer window = out.window();
      last = ZSTD_decompressStream(dctx, &window, &in);
      if (ZSTD_isError(last)) return kDecoderError;
      out.produced(window.pos);
      if (out.failed()) return kShortWrite;
      more = in.pos < in.size || (window.pos == window.size && last != 0);
    }
    progress.consumed(n);
    n = common::read_full(in_fd, in_buf, in_size);
  }
  // 0 from the last call means the last frame ended and was fully flushed.
  return last == 0 ? kOk : kTruncated;
}

int32_t decompress_file(const char *in_path, const char *out_path, vn_progress_fn fn,
                        void *user) {
  if (in_path == nullptr || out_path == nullptr) return kCannotOpen;
  // A FIFO with no writer is refused at once, not waited on.
  const common::Fd in_fd = common::open_read(in_path);
  if (!in_fd.ok()) return kCannotOpen;
  struct stat in_st {};
  if (::fstat(in_fd.get(), &in_st) != 0) return kCannotOpen;
  common::make_parent_dirs(out_path);
  // Whole or absent (see common/output_file.h): a failure or a kill leaves
  // the destination as it was. The input itself under any name (the same
  // path, a hard link, a link to it) is refused as an output.
  common::OutputFile out;
  if (!out.open(out_path, ".decompress-", {.follow_links = true, .allow_streams = true})) {
    return kCannotOpen;
  }
  if (out.existing() && out.existing()->st_dev == in_st.st_dev &&
      out.existing()->st_ino == in_st.st_ino) {
    return kCannotOpen;
  }
  ::posix_fadvise(in_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const uint64_t in_total = S_ISREG(in_st.st_mode) ? static_cast<uint64_t>(in_st.st_size) : 0;
  InputProgress progress(fn, user, in_total);

  const std::size_t in_size = ZSTD_DStreamInSize();
  HeapBytes in_buf = alloc_bytes(in_size);
  HeapBytes out_buf = alloc_bytes(WriteBehind::kAreaSize);
  if (!in_buf || !out_buf) return kNoBuffer;
  DCtx dctx(ZSTD_createDCtx());
  if (!dctx) return kNoContext;

  // Output is written by a thread of this call while decoding goes on; all
  // of it is written (or the write failed) before the call returns.
  int32_t result;
  {
    WriteBehind writer(out.fd(), out_buf.get(), ZSTD_DStreamOutSize(), true);
    result = run(in_fd.get(), in_buf.get(), in_size, dctx.get(), writer, progress);
    // Output handed over before a decoder error or the end still goes to the
    // file; a write that failed on it comes first, as it came first in order.
    if (!writer.finish()) result = kShortWrite;
  }
  dctx.reset();
  out_buf.reset();
  in_buf.reset();
  if (result == kOk && !out.commit()) result = kShortWrite;
  if (result == kOk) progress.finished();
  return result;
}

}  // namespace

}  // namespace vn::decompress

extern "C" {

// An allocation that fails (the one of a path copy) is a buffer that could
// not be had.
int32_t vn_sdkcore_business_decompress_stream(const char *in_path, const char *out_path) {
  return vn::common::guard_c_entry(vn::decompress::kNoBuffer, [&] {
    return vn::decompress::decompress_file(in_path, out_path, nullptr, nullptr);
  });
}

int32_t vn_sdkcore_business_decompress_stream_progress(const char *in_path,
                                                       const char *out_path,
                                                       vn_progress_fn fn, void *user) {
  return vn::common::guard_c_entry(vn::decompress::kNoBuffer, [&] {
    return vn::decompress::decompress_file(in_path, out_path, fn, user);
  });
}

}  // extern "C"
