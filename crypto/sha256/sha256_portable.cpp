// SHA-256 compression in portable code, rounds unrolled by eight so the
// working variables rotate by renaming instead of moves.
#include "crypto/byte_order.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sha256/sha256_constants.h"

namespace vn::crypto {

namespace {

// Only called with n from 2 to 25, so neither shift is ever by 32.
inline uint32_t rotr(uint32_t x, unsigned n) { return x >> n | x << (32 - n); }

// One round: Ch is written as g ^ (e & (f ^ g)) and Maj as (a & b) | (c & (a | b)). Only d and h
// change, and the caller shifts the names of the other variables instead of moving their values.
#define VN_SHA_ROUND(a, b, c, d, e, f, g, h, i)                                  \
  do {                                                                           \
    const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) +           \
                        (g ^ (e & (f ^ g))) + kSha256K[i] + w[(i) & 15];         \
    const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) +               \
                        ((a & b) | (c & (a | b)));                               \
    d += t1;                                                                     \
    h = t1 + t2;                                                                 \
  } while (0)

void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    // w is a ring of 16 words in which schedule word j sits at j & 15.
    uint32_t w[16];
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 16; ++i) w[i] = load_be(data + 4 * i);
    for (int i = 0; i < 64; i += 8) {
      // From round 16 on, eight words are extended before each group of eight rounds. Before the
      // += runs, w[j & 15] still holds word j - 16, so only the other three terms are added.
      if (i >= 16) {
        for (int j = i; j < i + 8; ++j) {
          const uint32_t w15 = w[(j - 15) & 15], w2 = w[(j - 2) & 15];
          w[j & 15] += (rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3)) + w[(j - 7) & 15] +
                       (rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10));
        }
      }
      // After the eight rotations every name is back in its first place, so the next group starts
      // with a as before.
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

// The portable code runs on every processor, which lets it close the dispatch list.
bool always() { return true; }

}  // namespace

const Sha256Impl sha256_portable_impl = {"portable", always, compress};

}  // namespace vn::crypto
