#include "decompress/stream_state.h"

#include <fcntl.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/make_parent_dirs.h"
#include "common/open_nonblocking.h"
#include "decompress/status.h"

namespace vn::decompress {

StreamState *stream_on(common::Fd out, int32_t *status) {
  ZSTD_DCtx *dctx = ZSTD_createDCtx();
  if (dctx == nullptr) {
    *status = kNoContext;
    return nullptr;
  }
  auto *area = static_cast<uint8_t *>(std::malloc(WriteBehind::kAreaSize));
  if (area == nullptr) {
    ZSTD_freeDCtx(dctx);
    *status = kNoBuffer;
    return nullptr;
  }
  FILE *out_file = ::fdopen(out.get(), "wb");
  if (out_file == nullptr) {
    std::free(area);
    ZSTD_freeDCtx(dctx);
    *status = kCannotOpen;
    return nullptr;
  }
  out.release();  // the stream owns it now
  auto *stream = new (std::nothrow)
      StreamState(dctx, out_file, ZSTD_DStreamOutSize(), area);
  if (stream == nullptr) {
    std::fclose(out_file);
    std::free(area);
    ZSTD_freeDCtx(dctx);
    *status = kNoBuffer;
    return nullptr;
  }
  *status = kOk;
  return stream;
}

StreamState *open_stream(const char *out_path, int32_t *status) {
  if (out_path == nullptr) {
    *status = kCannotOpen;
    return nullptr;
  }
  common::make_parent_dirs(out_path);
  // Never waits for a reader of a FIFO: without one the stream cannot start.
  common::Fd out = common::open_output(out_path, O_CREAT | O_TRUNC);
  if (!out.ok()) {
    *status = kCannotOpen;
    return nullptr;
  }
  return stream_on(std::move(out), status);
}

// Output goes to the file behind the decoder: a write that fails is reported
// by the update that sees it (that one or a later one, and every update
// after it) or, when no update did, by end.
//
// The decoder is called until it has taken all the input and left room in
// its last window: a full window may mean decoded output is still held, and
// it is handed over now rather than on a later call, which may never come.
int32_t feed_stream(StreamState *stream, const uint8_t *in, uint64_t in_len) {
  WriteBehind &out = stream->out;
  ZSTD_inBuffer input = {in, static_cast<std::size_t>(in_len), 0};
  for (;;) {
    if (out.failed()) {
      stream->loss_reported = stream->failed = true;
      return kShortWrite;
    }
    ZSTD_outBuffer window = out.window();
    const std::size_t taken = input.pos;
    std::size_t ret = ZSTD_decompressStream(stream->dctx, &window, &input);
    if (ZSTD_isError(ret)) {
      std::printf("ZSTD_decompressStream error %s\n", ZSTD_getErrorName(ret));
      stream->failed = true;
      return kDecoderError;
    }
    out.produced(window.pos);
    // 0 means a frame ended and all its output was given; a call that took
    // input without ending a frame leaves one open.
    if (ret == 0) {
      stream->mid_frame = false;
    } else if (input.pos > taken) {
      stream->mid_frame = true;
    }
    if (input.pos == input.size && (window.pos < window.size || ret == 0)) break;
  }
  if (out.failed()) {
    stream->loss_reported = stream->failed = true;
    return kShortWrite;
  }
  return kOk;
}

int32_t close_stream(StreamState *stream) {
  const bool written = stream->out.finish();
  ZSTD_freeDCtx(stream->dctx);
  const bool closed = std::fclose(stream->out_file) == 0;
  std::free(stream->out_buf);
  const bool reported = stream->loss_reported;
  const bool cut = stream->mid_frame && !stream->failed;
  delete stream;
  if (!(closed && (written || reported))) return kShortWrite;
  return cut ? kTruncated : kOk;
}

}  // namespace vn::decompress
