// SHA-256 compression in portable code, rounds unrolled by eight so the
// working variables rotate by renaming instead of moves.
#include "crypto/sha256/sha256.h"

namespace {

constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t rotr(uint32_t x, unsigned n) { return x >> n | x << (32 - n); }
inline uint32_t load_be(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

#define VN_SHA_ROUND(a, b, c, d, e, f, g, h, i)                                  \
  do {                                                                           \
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +           \
                        (g ^ (e & (f ^ g))) + kK[i] + w[(i) & 15];               \
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) +               \
                        ((a & b) | (c & (a | b)));                               \
    d += t1;                                                                     \
    h = t1 + t2;                                                                 \
  } while (0)

void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
    for (int i = 0; i < 64; i += 8) {
      if (i >= 16) {
        for (int j = i; j < i + 8; ++j) {
          const uint32_t w15 = w[(j - 15) & 15], w2 = w[(j - 2) & 15];
          w[j & 15] += (rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3)) + w[(j - 7) & 15] +
                       (rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10));
        }
      }
      VN_SHA_ROUND(a, b, c, d, e, f, g, h, i);
      VN_SHA_ROUND(h, a, b, c, d, e, f, g, i + 1);
      VN_SHA_ROUND(g, h, a, b, c, d, e, f, i + 2);
      VN_SHA_ROUND(f, g, h, a, b, c, d, e, i + 3);
      VN_SHA_ROUND(e, f, g, h, a, b, c, d, i + 4);
      VN_SHA_ROUND(d, e, f, g, h, a, b, c, i + 5);
      VN_SHA_ROUND(c, d, e, f, g, h, a, b, i + 6);
      VN_SHA_ROUND(b, c, d, e, f, g, h, a, i + 7);
    }
    state[0] += a; state[1] += b; state[2] += c; state[3] += d;
    state[4] += e; state[5] += f; state[6] += g; state[7] += h;
  }
}

#undef VN_SHA_ROUND

bool always() { return true; }

}  // namespace

const Sha256Impl sha256_portable_impl = {"portable", always, compress};
