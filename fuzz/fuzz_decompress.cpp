// Fuzzes decompression into files with untrusted compressed bytes: the
// buffer path, a stream fed in pieces of random sizes (drawn from a
// generator seeded by the input), and the file-to-file path must never
// crash and must agree on every status. On success the three files are
// equal; on failure the buffer and file paths leave no file (they write
// whole or not at all) while the stream keeps what it decoded. Data that
// decodes cleanly, cut at a point taken from the input, must fail with 10 or
// 13 and leave nothing, unless the cut falls between frames: then it gives
// a start of the whole output.
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "vornaltcore/decompress.h"

namespace {

// Inputs that expand beyond this are skipped: a few bytes can describe
// gigabytes, which tells nothing more than a few megabytes do.
constexpr std::size_t kMaxOutput = 8u << 20;

bool expands_too_far(const uint8_t *data, std::size_t size) {
  ZSTD_DCtx *dctx = ZSTD_createDCtx();
  std::vector<uint8_t> out(ZSTD_DStreamOutSize());
  ZSTD_inBuffer in = {data, size, 0};
  std::size_t total = 0;
  bool too_far = false;
  do {
    ZSTD_outBuffer o = {out.data(), out.size(), 0};
    std::size_t ret = ZSTD_decompressStream(dctx, &o, &in);
    total += o.pos;
    if (ZSTD_isError(ret)) break;
    if (total > kMaxOutput) too_far = true;
  } while (!too_far && (in.pos < in.size));
  ZSTD_freeDCtx(dctx);
  return too_far;
}

std::vector<uint8_t> slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

const std::string &scratch() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/vn_fuzz_decompress_XXXXXX";
    return std::string(::mkdtemp(tmpl) ? tmpl : "/tmp");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1 || size > UINT32_MAX || expands_too_far(data + 1, size - 1))
    return 0;
  const std::size_t piece = 1 + data[0] * 37u;
  std::minstd_rand pieces(data[0]);
  ++data;
  --size;
  const std::string in = scratch() + "/in.zst", a = scratch() + "/a",
                    b = scratch() + "/b", c = scratch() + "/c";
  for (const std::string *p : {&a, &b, &c}) ::unlink(p->c_str());

  // Decoder messages of the stream paths are expected here; keep them quiet.
  std::fflush(stdout);
  std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
  (void)quiet;

  const int32_t buffer_status = vn_sdkcore_business_decompress_data(
      data, static_cast<uint32_t>(size), a.c_str());

  int32_t stream_status = 0;
  DecompressStream *s = vn_sdkcore_business_decompress_stream_start(b.c_str());
  if (s == nullptr) std::abort();
  for (std::size_t at = 0; at < size && stream_status == 0;) {
    // Pieces of 0 to `piece` bytes, different at every update.
    const std::size_t want = pieces() % (piece + 1);
    const std::size_t n = size - at < want ? size - at : want;
    stream_status = vn_sdkcore_business_decompress_stream_update(s, data + at, n);
    at += n;
  }
  // End reports a cut last frame (10), and nothing an update already did.
  const int32_t end_status = vn_sdkcore_business_decompress_stream_end(s);
  if (stream_status != 0 ? end_status != 0 : end_status != 0 && end_status != 10)
    std::abort();
  if (stream_status == 0) stream_status = end_status;

  {
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(data),
            static_cast<std::streamsize>(size));
  }
  const int32_t file_status =
      vn_sdkcore_business_decompress_stream(in.c_str(), c.c_str());

  // Statuses depend on the bytes alone, not on the way in or the pieces; only
  // an empty file is refused where an empty buffer or stream holds no frame.
  if (buffer_status != stream_status) std::abort();
  if (file_status != (size == 0 ? 10 : buffer_status)) std::abort();
  // The same output whatever the way in; a failure leaves no file where
  // the output is written whole or not at all.
  const auto whole = slurp(c);
  if (file_status == 0 && (slurp(a) != whole || slurp(b) != whole)) std::abort();
  if (buffer_status != 0 && ::access(a.c_str(), F_OK) == 0) std::abort();
  if (file_status != 0 && ::access(c.c_str(), F_OK) == 0) std::abort();

  // A cut inside data that decodes cleanly is never taken for success.
  if (buffer_status == 0 && size > 0) {
    const std::size_t cut = (piece * 7919u) % size;
    bool between_frames = cut == 0;
    for (std::size_t at = 0; at < cut;) {
      const std::size_t n = ZSTD_findFrameCompressedSize(data + at, size - at);
      if (ZSTD_isError(n) || n == 0) return 0;  // a frame format it cannot size
      at += n;
      between_frames = at == cut;
    }
    ::unlink(a.c_str());
    const int32_t cut_status =
        vn_sdkcore_business_decompress_data(data, static_cast<uint32_t>(cut), a.c_str());
    if (between_frames ? cut_status != 0 : cut_status != 10 && cut_status != 13)
      std::abort();
    if (cut_status != 0 && ::access(a.c_str(), F_OK) == 0) std::abort();
    const auto part = slurp(a);
    if (part.size() > whole.size() || !std::equal(part.begin(), part.end(), whole.begin()))
      std::abort();
  }
  return 0;
}
