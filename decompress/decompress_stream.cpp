// Streams fed piece by piece into a file, and a buffer into a file as one
// stream with a single update.
#include <zstd.h>

#include <cstdio>
#include <cstdlib>

#include "decompress/file_io.h"
#include "decompress/make_parent_dirs.h"
#include "decompress/status.h"
#include "vornaltcore/decompress.h"

using namespace vn_decompress;

namespace {

// Sets up a stream on `out_path`; on failure returns null with the reason
// in `*status` (2, 8 or 11) and leaves nothing allocated.
DecompressStream *open_stream(const char *out_path, int32_t *status) {
  if (out_path == nullptr) {
    *status = kCannotOpen;
    return nullptr;
  }
  ZSTD_DCtx *dctx = ZSTD_createDCtx();
  if (dctx == nullptr) {
    *status = kNoContext;
    return nullptr;
  }
  const std::size_t out_size = ZSTD_DStreamOutSize();
  auto *out_buf = static_cast<uint8_t *>(std::malloc(out_size));
  if (out_buf == nullptr) {
    ZSTD_freeDCtx(dctx);
    *status = kNoBuffer;
    return nullptr;
  }
  make_parent_dirs(out_path);
  FILE *out_file = std::fopen(out_path, "wbe");
  if (out_file == nullptr) {
    std::free(out_buf);
    ZSTD_freeDCtx(dctx);
    *status = kCannotOpen;
    return nullptr;
  }
  auto *stream =
      static_cast<DecompressStream *>(std::malloc(sizeof(DecompressStream)));
  if (stream == nullptr) {
    std::fclose(out_file);
    std::free(out_buf);
    ZSTD_freeDCtx(dctx);
    *status = kNoBuffer;
    return nullptr;
  }
  *stream = DecompressStream{dctx, out_file, out_size, out_buf};
  *status = kOk;
  return stream;
}

// Large pieces of output go straight to the file, without a second copy
// through the stdio buffer; small ones (a raw block fed a byte at a time
// comes out a byte at a time) are gathered there first.
bool write_output(FILE *file, const uint8_t *buf, std::size_t len) {
  constexpr std::size_t kDirect = 16 * 1024;
  if (len < kDirect) return std::fwrite(buf, 1, len, file) == len;
  return std::fflush(file) == 0 && write_full(::fileno(file), buf, len) == len;
}

// Releases the stream; false when the file could not take the bytes still
// held in its buffer.
bool close_stream(DecompressStream *stream) {
  ZSTD_freeDCtx(stream->dctx);
  bool flushed = std::fflush(stream->out_file) == 0;
  flushed = std::fclose(stream->out_file) == 0 && flushed;
  std::free(stream->out_buf);
  std::free(stream);
  return flushed;
}

}  // namespace

extern "C" DecompressStream *vn_sdkcore_business_decompress_stream_start(
    const char *out_path) {
  int32_t status = kOk;
  return open_stream(out_path, &status);
}

extern "C" int32_t vn_sdkcore_business_decompress_stream_update(
    DecompressStream *stream, const uint8_t *in, uint64_t in_len) {
  if (stream == nullptr || (in == nullptr && in_len != 0)) return kDecoderError;
  // The body runs once even for no input, which lets the decoder flush.
  ZSTD_inBuffer input = {in, static_cast<std::size_t>(in_len), 0};
  do {
    ZSTD_outBuffer out = {stream->out_buf, stream->out_size, 0};
    std::size_t ret = ZSTD_decompressStream(stream->dctx, &out, &input);
    if (ZSTD_isError(ret)) {
      std::printf("ZSTD_decompressStream error %s\n", ZSTD_getErrorName(ret));
      return kDecoderError;
    }
    if (!write_output(stream->out_file, stream->out_buf, out.pos))
      return kShortWrite;
  } while (input.pos < input.size);
  return kOk;
}

extern "C" int32_t vn_sdkcore_business_decompress_stream_end(
    DecompressStream *stream) {
  if (stream == nullptr) return kOk;
  return close_stream(stream) ? kOk : kShortWrite;
}

extern "C" int32_t vn_sdkcore_business_decompress_data(const uint8_t *in,
                                                       uint32_t in_len,
                                                       const char *out_path) {
  if (in == nullptr && in_len != 0) return kDecoderError;
  int32_t status = kOk;
  DecompressStream *stream = open_stream(out_path, &status);
  if (stream == nullptr) return status;
  status = vn_sdkcore_business_decompress_stream_update(stream, in, in_len);
  if (!close_stream(stream) && status == kOk) status = kShortWrite;
  return status;
}
