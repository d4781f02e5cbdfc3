// The SM3 rounds on eight scalar words, shared by the implementations that
// run them in general-purpose registers. The includer defines
//   VN_SM3_PREPARE(j)  work to do before round j (message expansion),
//   VN_SM3_W(j)        message word W[j],
//   VN_SM3_W1(j)       W'[j] = W[j] ^ W[j + 4].
// Everything here has internal linkage, so each file gets a copy compiled
// with its own instruction set.
#pragma once

#include <cstdint>

#include "crypto/byte_order.h"

namespace vn::crypto {

namespace {

inline uint32_t p0(uint32_t x) { return x ^ rotl(x, 9) ^ rotl(x, 17); }
inline uint32_t p1(uint32_t x) { return x ^ rotl(x, 15) ^ rotl(x, 23); }

// T_j rotated left by j; j is a constant in every use, so this folds.
constexpr uint32_t round_constant(unsigned j) {
  return rotl(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j);
}

}  // namespace

// One round with the working variables renamed instead of moved: the
// caller rotates the argument order. B and F take their rotations here.
// The sums are grouped so that E reaches the next E through as few steps
// as possible: E -> SS1 -> TT2 -> P0.
#define VN_SM3_ROUND(a, b, c, d, e, f, g, h, j, FF, GG)                        \
  do {                                                                          \
    VN_SM3_PREPARE(j);                                                          \
    const uint32_t a12 = rotl(a, 12);                                           \
    const uint32_t ss1 = rotl(e + (a12 + round_constant(j)), 7);               \
    const uint32_t tt1 = (FF(a, b, c) + (d + VN_SM3_W1(j))) + (ss1 ^ a12);     \
    const uint32_t tt2 = (GG(e, f, g) + (h + VN_SM3_W(j))) + ss1;              \
    b = rotl(b, 9);                                                             \
    f = rotl(f, 19);                                                            \
    d = tt1;                                                                    \
    h = p0(tt2);                                                                \
  } while (0)

#define VN_SM3_FF0(x, y, z) ((x) ^ (y) ^ (z))
#define VN_SM3_GG0(x, y, z) ((x) ^ (y) ^ (z))
#define VN_SM3_FF1(x, y, z) (((x) & (y)) | ((z) & ((x) | (y))))
#define VN_SM3_GG1(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))

#define VN_SM3_EIGHT(j, FF, GG)                               \
  VN_SM3_ROUND(a, b, c, d, e, f, g, h, (j), FF, GG);          \
  VN_SM3_ROUND(d, a, b, c, h, e, f, g, (j) + 1, FF, GG);      \
  VN_SM3_ROUND(c, d, a, b, g, h, e, f, (j) + 2, FF, GG);      \
  VN_SM3_ROUND(b, c, d, a, f, g, h, e, (j) + 3, FF, GG);      \
  VN_SM3_ROUND(a, b, c, d, e, f, g, h, (j) + 4, FF, GG);      \
  VN_SM3_ROUND(d, a, b, c, h, e, f, g, (j) + 5, FF, GG);      \
  VN_SM3_ROUND(c, d, a, b, g, h, e, f, (j) + 6, FF, GG);      \
  VN_SM3_ROUND(b, c, d, a, f, g, h, e, (j) + 7, FF, GG)

// The 64 rounds on a..h, in the scope of the includer's block loop.
#define VN_SM3_ALL_ROUNDS()                         \
  VN_SM3_EIGHT(0, VN_SM3_FF0, VN_SM3_GG0);          \
  VN_SM3_EIGHT(8, VN_SM3_FF0, VN_SM3_GG0);          \
  VN_SM3_EIGHT(16, VN_SM3_FF1, VN_SM3_GG1);         \
  VN_SM3_EIGHT(24, VN_SM3_FF1, VN_SM3_GG1);         \
  VN_SM3_EIGHT(32, VN_SM3_FF1, VN_SM3_GG1);         \
  VN_SM3_EIGHT(40, VN_SM3_FF1, VN_SM3_GG1);         \
  VN_SM3_EIGHT(48, VN_SM3_FF1, VN_SM3_GG1);         \
  VN_SM3_EIGHT(56, VN_SM3_FF1, VN_SM3_GG1)

}  // namespace vn::crypto
