// SM3 compression with the message expanded in general-purpose registers,
// each word just before the round that first needs it, so that expansion
// and rounds overlap. Included by the portable and the BMI2 files, each
// compiled with its own instruction set (internal linkage throughout).
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/sm3/sm3_rounds.h"

namespace vn::crypto {

namespace {

inline uint32_t expand(const uint32_t *w, int j) {
  return p1(w[j - 16] ^ w[j - 9] ^ rotl(w[j - 3], 15)) ^ rotl(w[j - 13], 7) ^ w[j - 6];
}

#define VN_SM3_PREPARE(j) \
  if ((j) >= 12) w[(j) + 4] = expand(w, (j) + 4)
#define VN_SM3_W(j) w[j]
#define VN_SM3_W1(j) (w[j] ^ w[(j) + 4])

void compress_scalar(uint32_t state[8], const unsigned char *block, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks > 0; --blocks, block += 64) {
    uint32_t w[68];
    for (int j = 0; j < 16; ++j) w[j] = load_be(block + 4 * j);
    VN_SM3_ALL_ROUNDS();
    a = state[0] ^= a; b = state[1] ^= b; c = state[2] ^= c; d = state[3] ^= d;
    e = state[4] ^= e; f = state[5] ^= f; g = state[6] ^= g; h = state[7] ^= h;
  }
}

#undef VN_SM3_PREPARE
#undef VN_SM3_W
#undef VN_SM3_W1

}  // namespace

}  // namespace vn::crypto
