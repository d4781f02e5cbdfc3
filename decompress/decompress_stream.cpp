// Streams fed piece by piece into a file, and a buffer into a file as one
// stream with a single update.
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "decompress/make_parent_dirs.h"
#include "decompress/status.h"
#include "decompress/write_behind.h"
#include "vornaltcore/decompress.h"

using namespace vn_decompress;

namespace {

// The stream as allocated: the public record, then the writer that takes
// its output to the file on a thread of the stream's own, from its first
// full buffer to end.
struct StreamState : DecompressStream {
  StreamState(ZSTD_DCtx *d, FILE *f, std::size_t window, uint8_t *area)
      : DecompressStream{d, f, window, area},
        out(::fileno(f), area, window, true) {}
  WriteBehind out;
  bool loss_reported = false;  // an update has returned 5 for a lost write
};

StreamState *state(DecompressStream *stream) {
  return static_cast<StreamState *>(stream);
}

// Sets up a stream on `out_path`; on failure returns null with the reason
// in `*status` (2, 8 or 11) and leaves nothing allocated.
StreamState *open_stream(const char *out_path, int32_t *status) {
  if (out_path == nullptr) {
    *status = kCannotOpen;
    return nullptr;
  }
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
  make_parent_dirs(out_path);
  FILE *out_file = std::fopen(out_path, "wbe");
  if (out_file == nullptr) {
    std::free(area);
    ZSTD_freeDCtx(dctx);
    *status = kCannotOpen;
    return nullptr;
  }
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

// Writes what the stream holds and releases it; false when any of its output
// could not be written and no update has said so.
bool close_stream(StreamState *stream) {
  const bool written = stream->out.finish();
  ZSTD_freeDCtx(stream->dctx);
  const bool closed = std::fclose(stream->out_file) == 0;
  std::free(stream->out_buf);
  const bool reported = stream->loss_reported;
  delete stream;
  return closed && (written || reported);
}

}  // namespace

extern "C" DecompressStream *vn_sdkcore_business_decompress_stream_start(
    const char *out_path) {
  int32_t status = kOk;
  return open_stream(out_path, &status);
}

// Output goes to the file behind the decoder: a write that fails is reported
// by the update that sees it (that one or a later one, and every update
// after it) or, when no update did, by end.
extern "C" int32_t vn_sdkcore_business_decompress_stream_update(
    DecompressStream *public_stream, const uint8_t *in, uint64_t in_len) {
  if (public_stream == nullptr || (in == nullptr && in_len != 0))
    return kDecoderError;
  StreamState *stream = state(public_stream);
  WriteBehind &out = stream->out;
  // The body runs once even for no input, which lets the decoder flush.
  ZSTD_inBuffer input = {in, static_cast<std::size_t>(in_len), 0};
  do {
    if (out.failed()) {
      stream->loss_reported = true;
      return kShortWrite;
    }
    ZSTD_outBuffer window = out.window();
    std::size_t ret = ZSTD_decompressStream(stream->dctx, &window, &input);
    if (ZSTD_isError(ret)) {
      std::printf("ZSTD_decompressStream error %s\n", ZSTD_getErrorName(ret));
      return kDecoderError;
    }
    out.produced(window.pos);
  } while (input.pos < input.size);
  if (out.failed()) {
    stream->loss_reported = true;
    return kShortWrite;
  }
  return kOk;
}

extern "C" int32_t vn_sdkcore_business_decompress_stream_end(
    DecompressStream *stream) {
  if (stream == nullptr) return kOk;
  return close_stream(state(stream)) ? kOk : kShortWrite;
}

extern "C" int32_t vn_sdkcore_business_decompress_data(const uint8_t *in,
                                                       uint32_t in_len,
                                                       const char *out_path) {
  if (in == nullptr && in_len != 0) return kDecoderError;
  int32_t status = kOk;
  StreamState *stream = open_stream(out_path, &status);
  if (stream == nullptr) return status;
  status = vn_sdkcore_business_decompress_stream_update(stream, in, in_len);
  if (!close_stream(stream) && status == kOk) status = kShortWrite;
  return status;
}
