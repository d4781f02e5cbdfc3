// SM3, portable code with the rounds unrolled.
#include "crypto/sm3.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace {

// Chaining value every digest starts from; sm3_init copies it into the context.
constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

// A shift count of 0 is handled apart because x >> 32 on a 32-bit value is undefined; the count is
// taken mod 32, so rotl(x, 32) is x and rotl(x, 33) rotates by 1.
constexpr uint32_t rotl(uint32_t x, unsigned n) {
  return n % 32 == 0 ? x : (x << (n % 32)) | (x >> (32 - n % 32));
}
inline uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
inline uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }
inline uint32_t load_be(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         p[3];
}

// T_j rotated left by j, for every round.
constexpr auto kRoundConstants = [] {
  std::array<uint32_t, 64> t{};
  // Rounds 0 to 15 take the first constant and 16 to 63 the second; the rotation wraps, so round
  // 40 rotates by 8.
  for (unsigned j = 0; j < 64; ++j) t[j] = rotl(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j);
  return t;
}();

// Message word j >= 16, computed just before the round that first needs
// it, so that expansion and rounds overlap.
inline uint32_t expand(const uint32_t *w, int j) {
  // Reads w[j-16] to w[j-3] only, and every one of them has been written, because the round macro
  // fills w[j+4] at round j, four rounds before round j+4 reads it as its own word.
  return p1(w[j - 16] ^ w[j - 9] ^ rotl(w[j - 3], 15)) ^ rotl(w[j - 13], 7) ^ w[j - 6];
}

// One round with the working variables renamed instead of moved: the
// caller rotates the argument order. B and F take their rotations here.
#define VN_SM3_ROUND(a, b, c, d, e, f, g, h, j, FF, GG)                   \
  do {                                                                     \
    if ((j) >= 12) w[(j) + 4] = expand(w, (j) + 4);                        \
    const uint32_t a12 = rotl(a, 12);                                      \
    const uint32_t ss1 = rotl(a12 + e + kRoundConstants[j], 7);            \
    const uint32_t ss2 = ss1 ^ a12;                                        \
    const uint32_t tt1 = FF(a, b, c) + d + ss2 + (w[j] ^ w[(j) + 4]);      \
    const uint32_t tt2 = GG(e, f, g) + h + ss1 + w[j];                     \
    b = rotl(b, 9);                                                        \
    f = rotl(f, 19);                                                       \
    d = tt1;                                                               \
    h = p0(tt2);                                                           \
  } while (0)

#define VN_FF0(x, y, z) ((x) ^ (y) ^ (z))
#define VN_GG0(x, y, z) ((x) ^ (y) ^ (z))
// Majority: a bit is set where at least two of x, y and z have it.
#define VN_FF1(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
// Choice: where x has a bit it takes y's, elsewhere z's, in a form that needs no complement.
#define VN_GG1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

// Each round leaves its new A in d's variable and its new E in h's, so the next round shifts the
// names by one; after four rounds they line up again, and eight rounds end with a..h back in their
// roles.
#define VN_SM3_EIGHT(j, FF, GG)                                  \
  VN_SM3_ROUND(a, b, c, d, e, f, g, h, (j), FF, GG);             \
  VN_SM3_ROUND(d, a, b, c, h, e, f, g, (j) + 1, FF, GG);         \
  VN_SM3_ROUND(c, d, a, b, g, h, e, f, (j) + 2, FF, GG);         \
  VN_SM3_ROUND(b, c, d, a, f, g, h, e, (j) + 3, FF, GG);         \
  VN_SM3_ROUND(a, b, c, d, e, f, g, h, (j) + 4, FF, GG);         \
  VN_SM3_ROUND(d, a, b, c, h, e, f, g, (j) + 5, FF, GG);         \
  VN_SM3_ROUND(c, d, a, b, g, h, e, f, (j) + 6, FF, GG);         \
  VN_SM3_ROUND(b, c, d, a, f, g, h, e, (j) + 7, FF, GG)

// blocks may be 0, which sm3_update passes for short input; the state is then left as it was.
void compress_blocks(uint32_t state[8], const unsigned char *block, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks > 0; --blocks, block += 64) {
    // 68 words: at round 63 the macro fills w[67], the last one read.
    uint32_t w[68];
    for (int j = 0; j < 16; ++j) w[j] = load_be(block + 4 * j);
    VN_SM3_EIGHT(0, VN_FF0, VN_GG0);
    VN_SM3_EIGHT(8, VN_FF0, VN_GG0);
    VN_SM3_EIGHT(16, VN_FF1, VN_GG1);
    VN_SM3_EIGHT(24, VN_FF1, VN_GG1);
    VN_SM3_EIGHT(32, VN_FF1, VN_GG1);
    VN_SM3_EIGHT(40, VN_FF1, VN_GG1);
    VN_SM3_EIGHT(48, VN_FF1, VN_GG1);
    VN_SM3_EIGHT(56, VN_FF1, VN_GG1);
    // The xor with the old chaining value updates the state and also loads a..h for the next
    // block.
    a = state[0] ^= a; b = state[1] ^= b; c = state[2] ^= c; d = state[3] ^= d;
    e = state[4] ^= e; f = state[5] ^= f; g = state[6] ^= g; h = state[7] ^= h;
  }
}

#undef VN_SM3_EIGHT
#undef VN_SM3_ROUND
#undef VN_FF0
#undef VN_GG0
#undef VN_FF1
#undef VN_GG1

void compress_block(uint32_t state[8], const unsigned char *block) {
  compress_blocks(state, block, 1);
}

}  // namespace

void sm3_init(Sm3Context *ctx) {
  std::memcpy(ctx->state, kInitialValue, sizeof kInitialValue);
  ctx->count = 0;
}

void sm3_compress(Sm3Context *ctx) { compress_block(ctx->state, ctx->block); }

// With nothing buffered, whole blocks are compressed straight from data and only the tail is
// copied; for example count 0 and len 150 compress 128 bytes directly and buffer 22.
void sm3_update(Sm3Context *ctx, const unsigned char *data, uint32_t len) {
  while (len > 0) {
    if (ctx->count == 0) {
      const uint32_t whole = len / 64;
      compress_blocks(ctx->state, data, whole);
      data += 64 * whole;
      len -= 64 * whole;
      if (len == 0) break;
    }
    const uint32_t take = len < 64 - ctx->count ? len : 64 - ctx->count;
    std::memcpy(ctx->block + ctx->count, data, take);
    ctx->count += take;
    data += take;
    len -= take;
    // Compressing as soon as the buffer fills keeps count between 0 and 63 between calls.
    if (ctx->count == 64) {
      sm3_compress(ctx);
      ctx->count = 0;
    }
  }
}

// Needs count below 64 so that the 0x80 byte fits. The 8-byte length must start at byte 56; for
// example 60 buffered bytes put 0x80 at 60, so that block is zero-filled and compressed, and the
// length goes into a fresh block.
int sm3_finish(unsigned char *out, int n, Sm3Context *ctx, uint32_t total_len) {
  ctx->block[ctx->count++] = 0x80;
  if (ctx->count > 56) {
    std::memset(ctx->block + ctx->count, 0, 64 - ctx->count);
    sm3_compress(ctx);
    ctx->count = 0;
  }
  std::memset(ctx->block + ctx->count, 0, 56 - ctx->count);
  ctx->block[56] = ctx->block[57] = ctx->block[58] = 0;
  // A 32-bit byte count is at most a 35-bit bit count, so bytes 56 to 58 stay zero; total_len =
  // 2^29 gives block[59] = 1 and bits = 0.
  ctx->block[59] = static_cast<unsigned char>(total_len >> 29);
  const uint32_t bits = total_len << 3;
  ctx->block[60] = static_cast<unsigned char>(bits >> 24);
  ctx->block[61] = static_cast<unsigned char>(bits >> 16);
  ctx->block[62] = static_cast<unsigned char>(bits >> 8);
  ctx->block[63] = static_cast<unsigned char>(bits);
  sm3_compress(ctx);
  unsigned char digest[32];
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<unsigned char>(ctx->state[i] >> 24);
    digest[4 * i + 1] = static_cast<unsigned char>(ctx->state[i] >> 16);
    digest[4 * i + 2] = static_cast<unsigned char>(ctx->state[i] >> 8);
    digest[4 * i + 3] = static_cast<unsigned char>(ctx->state[i]);
  }
  std::memcpy(out, digest, static_cast<std::size_t>(n));
  // Only count is reset; the state keeps the final chaining value, so the context needs sm3_init
  // before another message.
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
