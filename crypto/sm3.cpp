// SM3, portable code.
#include "crypto/sm3.h"

#include <cstring>

namespace {

constexpr uint32_t kInitialValue[8] = {0x7380166F, 0x4914B2B9, 0x172442D7,
                                       0xDA8A0600, 0xA96F30BC, 0x163138AA,
                                       0xE38DEE4D, 0xB0FB0E4E};

inline uint32_t rotl(uint32_t x, unsigned n) {
  n &= 31;
  return n == 0 ? x : (x << n) | (x >> (32 - n));
}
inline uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
inline uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }
inline uint32_t load_be(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 |
         p[3];
}

void compress_block(uint32_t state[8], const unsigned char *block) {
  uint32_t w[68];
  for (int j = 0; j < 16; ++j) w[j] = load_be(block + 4 * j);
  for (int j = 16; j < 68; ++j) {
    w[j] = p1(w[j - 16] ^ w[j - 9] ^ rotl(w[j - 3], 15)) ^ rotl(w[j - 13], 7) ^
           w[j - 6];
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int j = 0; j < 64; ++j) {
    const uint32_t t = j < 16 ? 0x79CC4519 : 0x7A879D8A;
    const uint32_t ss1 = rotl(rotl(a, 12) + e + rotl(t, static_cast<unsigned>(j)), 7);
    const uint32_t ss2 = ss1 ^ rotl(a, 12);
    const uint32_t ff = j < 16 ? (a ^ b ^ c) : ((a & b) | (a & c) | (b & c));
    const uint32_t gg = j < 16 ? (e ^ f ^ g) : ((e & f) | (~e & g));
    const uint32_t tt1 = ff + d + ss2 + (w[j] ^ w[j + 4]);
    const uint32_t tt2 = gg + h + ss1 + w[j];
    d = c;
    c = rotl(b, 9);
    b = a;
    a = tt1;
    h = g;
    g = rotl(f, 19);
    f = e;
    e = p0(tt2);
  }
  state[0] ^= a; state[1] ^= b; state[2] ^= c; state[3] ^= d;
  state[4] ^= e; state[5] ^= f; state[6] ^= g; state[7] ^= h;
}

}  // namespace

void sm3_init(Sm3Context *ctx) {
  std::memcpy(ctx->state, kInitialValue, sizeof kInitialValue);
  ctx->count = 0;
}

void sm3_compress(Sm3Context *ctx) { compress_block(ctx->state, ctx->block); }

void sm3_update(Sm3Context *ctx, const unsigned char *data, uint32_t len) {
  while (len > 0) {
    if (ctx->count == 0) {
      while (len >= 64) {
        compress_block(ctx->state, data);
        data += 64;
        len -= 64;
      }
      if (len == 0) break;
    }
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
  if (ctx->count > 56) {
    std::memset(ctx->block + ctx->count, 0, 64 - ctx->count);
    sm3_compress(ctx);
    ctx->count = 0;
  }
  std::memset(ctx->block + ctx->count, 0, 56 - ctx->count);
  ctx->block[56] = ctx->block[57] = ctx->block[58] = 0;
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
