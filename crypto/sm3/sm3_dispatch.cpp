// The SM3 steps on the compression selected at run time.
#include <cstddef>
#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/dispatch.h"
#include "crypto/sm3.h"
#include "crypto/sm3/sm3_impl.h"

namespace vn::crypto {

namespace {

// State words every hash starts from; sm3_init copies them in.
constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

const Sm3Impl *const kImpls[] = {
#if defined(__x86_64__)
    &sm3_avx512_impl,
    &sm3_bmi2_impl,
#endif
#if defined(__aarch64__)
    &sm3_armv8_impl,
    &sm3_arm64_impl,
#endif
    &sm3_portable_impl,
};

void compress_blocks(uint32_t state[8], const unsigned char *data, size_t blocks) {
  // Skips zero counts, which sm3_update passes for short tails.
  if (blocks > 0) sm3_impl()->compress(state, data, blocks);
}

}  // namespace

constinit Dispatch<Sm3Impl> sm3_dispatch{kImpls};

void sm3_init(Sm3Context *ctx) {
  std::memcpy(ctx->state, kInitialValue, sizeof kInitialValue);
  ctx->count = 0;
}

void sm3_compress(Sm3Context *ctx) { compress_blocks(ctx->state, ctx->block, 1); }

void sm3_update(Sm3Context *ctx, const unsigned char *data, uint32_t len) {
  while (len > 0) {
    // With nothing buffered, whole blocks go straight from data and only the tail is copied: 150
    // bytes compress two blocks and buffer 22.
    if (ctx->count == 0) {
      const uint32_t whole = len / 64;
      compress_blocks(ctx->state, data, whole);
      data += 64 * whole;
      len -= 64 * whole;
      if (len == 0) break;
    }
    // With count 22 and 50 bytes left, 42 complete the block, it is compressed, and the remaining
    // 8 start a new one.
    const uint32_t take = len < 64 - ctx->count ? len : 64 - ctx->count;
    std::memcpy(ctx->block + ctx->count, data, take);
    ctx->count += take;
    data += take;
    len -= take;
    if (ctx->count == 64) {
      sm3_compress(ctx);
      ctx->count = 0;
    }
  }
}

int sm3_finish(unsigned char *out, int n, Sm3Context *ctx, uint32_t total_len) {
  ctx->block[ctx->count++] = 0x80;
  // The 8-byte length needs bytes 56..63, so from count 57 on it no longer fits; this block is
  // padded and compressed first.
  if (ctx->count > 56) {
    std::memset(ctx->block + ctx->count, 0, 64 - ctx->count);
    sm3_compress(ctx);
    ctx->count = 0;
  }
  std::memset(ctx->block + ctx->count, 0, 56 - ctx->count);
  ctx->block[56] = ctx->block[57] = ctx->block[58] = 0;
  // The bit length total_len * 8 as a 64-bit big-endian number: byte 59 takes the three bits
  // shifted out of 32.
  ctx->block[59] = static_cast<unsigned char>(total_len >> 29);
  store_be(ctx->block + 60, total_len << 3);
  sm3_compress(ctx);
  unsigned char digest[32];
  for (int i = 0; i < 8; ++i) store_be(digest + 4 * i, ctx->state[i]);
  // Only the first n bytes are copied; sm3_digest bounds n to 1..32, but this function does not.
  std::memcpy(out, digest, static_cast<std::size_t>(n));
  ctx->count = 0;
  return 0;
}

int sm3_digest(const unsigned char *data, uint32_t len, unsigned char *out,
               int n) {
  if (n < 1 || n > 32) return -1;
  Sm3Context ctx;
  sm3_init(&ctx);
  sm3_update(&ctx, data, len);
  return sm3_finish(out, n, &ctx, len);
}

}  // namespace vn::crypto
