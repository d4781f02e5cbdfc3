// Compressed file into file.
#include <fcntl.h>
#include <zstd.h>

#include "decompress/file_io.h"
#include "decompress/make_parent_dirs.h"
#include "decompress/owned.h"
#include "decompress/status.h"
#include "vornaltcore/decompress.h"

using namespace vn_decompress;

namespace {

// Feeds the whole input through the decoder. Input is read in chunks of
// ZSTD_DStreamInSize() bytes and each decoder call gets a fresh output buffer
// of ZSTD_DStreamOutSize() bytes, so what reaches the file before a decoder
// error does not depend on anything but the input.
int32_t run(int in_fd, int out_fd, uint8_t *in_buf, std::size_t in_size,
            uint8_t *out_buf, std::size_t out_size, ZSTD_DCtx *dctx) {
  std::size_t n = read_full(in_fd, in_buf, in_size);
  if (n == 0) return kTruncated;
  std::size_t last = 1;
  while (n > 0) {
    ZSTD_inBuffer in = {in_buf, n, 0};
    while (in.pos < in.size) {
      ZSTD_outBuffer out = {out_buf, out_size, 0};
      last = ZSTD_decompressStream(dctx, &out, &in);
      if (ZSTD_isError(last)) return kDecoderError;
      if (write_full(out_fd, out_buf, out.pos) != out.pos) return kShortWrite;
    }
    n = read_full(in_fd, in_buf, in_size);
  }
  // 0 from the last call means the last frame ended and was fully flushed.
  return last == 0 ? kOk : kTruncated;
}

}  // namespace

extern "C" int32_t vn_sdkcore_business_decompress_stream(const char *in_path,
                                                         const char *out_path) {
  if (in_path == nullptr || out_path == nullptr) return kCannotOpen;
  Fd in_fd(::open(in_path, O_RDONLY | O_CLOEXEC));
  if (!in_fd.ok()) return kCannotOpen;
  make_parent_dirs(out_path);
  Fd out_fd(::open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!out_fd.ok()) return kCannotOpen;
  ::posix_fadvise(in_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

  const std::size_t in_size = ZSTD_DStreamInSize();
  const std::size_t out_size = ZSTD_DStreamOutSize();
  HeapBytes in_buf = alloc_bytes(in_size);
  HeapBytes out_buf = alloc_bytes(out_size);
  if (!in_buf || !out_buf) return kNoBuffer;
  DCtx dctx(ZSTD_createDCtx());
  if (!dctx) return kNoContext;

  int32_t result = run(in_fd.get(), out_fd.get(), in_buf.get(), in_size,
                       out_buf.get(), out_size, dctx.get());
  dctx.reset();
  out_buf.reset();
  in_buf.reset();
  if (!out_fd.close() && result == kOk) result = kShortWrite;
  return result;
}
