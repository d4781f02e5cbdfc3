// SM3 compression in AArch64 general registers, for arm64 processors
// without the SM3 instructions.
//
// Written as assembly because the instruction count is what it is about:
// AArch64 folds a rotation into the second operand of EOR/AND/BIC for free,
// so P0 and P1 cost two instructions each; the renamed working variables
// need no moves; and 64-bit loads carry two message words or two round
// constants at once, the upper one added straight from the top half
// (ADD Xd, Xn, Xm, LSR #32 leaves the right sum in the low 32 bits, and
// every later step reads the 32-bit register only).
//
// Per block: NEON loads the sixteen words, swaps their bytes and expands
// them into W[0..67] in memory, three words a step; then the 64 rounds run
// on a..h in w19-w26, with W'[j] = W[j] ^ W[j + 4] formed two at a time by
// one 64-bit EOR.
#include "crypto/sm3/sm3_impl.h"

#if defined(__aarch64__)

#include "crypto/byte_order.h"
#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

// T_j rotated left by j (mod 32), two to a 64-bit load.
constexpr uint32_t kRound(unsigned j) { return rotl(j < 16 ? 0x79CC4519u : 0x7A879D8Au, j); }
alignas(16) constexpr uint32_t kRoundConstants[64] = {
#define VN_K4(j) kRound(j), kRound(j + 1), kRound(j + 2), kRound(j + 3)
    VN_K4(0),  VN_K4(4),  VN_K4(8),  VN_K4(12), VN_K4(16), VN_K4(20), VN_K4(24), VN_K4(28),
    VN_K4(32), VN_K4(36), VN_K4(40), VN_K4(44), VN_K4(48), VN_K4(52), VN_K4(56), VN_K4(60),
#undef VN_K4
};
// Byte rotations of each 32-bit lane for TBL: left by 8, then right by 8.
alignas(16) constexpr unsigned char kByteRotations[32] = {
    3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14,   // <<< 8
    1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12};  // >>> 8

// The expansion runs in NEON, three words per step (W[j] needs W[j-3], so
// three neighbours are independent): lanes 0-2 of a vector hold W[j..j+2],
// lane 3 is don't-care and is overwritten in memory by the next step's
// store. W[j-3..j-1], W[j-6..j-4] and W[j-9..j-7] are the last three
// steps' results (registers `o1`, `o2`, `o3`). W[j-13..] is loaded into
// `q` and serves twice: here, and as W[j-16..] of the next step (its `p`),
// so one load per step.
//
// With x = W[j-16] ^ W[j-9] ^ (W[j-3] <<< 15), the word is
//   P1(x) ^ (W[j-13] <<< 7) ^ W[j-6]
//   = x ^ ((x ^ (x <<< 8) ^ (W[j-13] >>> 8)) <<< 15) ^ W[j-6],
// since P1(x) = x ^ (x <<< 15) ^ (x <<< 23): both byte rotations are a TBL
// (indices in v7 and v20), and one shift pair serves the three rotations
// by 15, 23 and 7. %[wb] points 128 bytes into W, so that every offset fits
// the unscaled loads and stores.
#define VN_SM3_ROTL(d, s, n) \
  "shl v" d ".4s, v" s ".4s, #" #n "\n\t" "sri v" d ".4s, v" s ".4s, #(32 - " #n ")\n\t"
#define VN_SM3_EXPAND3(j, p, q, o1, o2, o3)                 \
  "ldur q" q ", [%[wb], #(4 * (" #j " - 13) - 128)]\n\t"    \
  VN_SM3_ROTL("18", o1, 15)                                  \
  "eor v" p ".16b, v" p ".16b, v" o3 ".16b\n\t"              \
  "eor v" p ".16b, v" p ".16b, v18.16b\n\t"                 \
  "tbl v18.16b, {v" p ".16b}, v7.16b\n\t"                    \
  "tbl v19.16b, {v" q ".16b}, v20.16b\n\t"                   \
  "eor v18.16b, v18.16b, v" p ".16b\n\t"                     \
  "eor v18.16b, v18.16b, v19.16b\n\t"                        \
  VN_SM3_ROTL("19", "18", 15)                                \
  "eor v" p ".16b, v" p ".16b, v19.16b\n\t"                  \
  "eor v" o3 ".16b, v" p ".16b, v" o2 ".16b\n\t"              \
  "stur q" o3 ", [%[wb], #(4 * (" #j ") - 128)]\n\t"
// Eighteen words from W[j] on, `p` starting in v0; the registers come back
// to their roles (the o's cycle every three steps, p and q every two).
#define VN_SM3_EXPAND18(j)                                                          \
  VN_SM3_EXPAND3(j, "0", "1", "4", "5", "6") VN_SM3_EXPAND3(j + 3, "1", "0", "6", "4", "5")  \
  VN_SM3_EXPAND3(j + 6, "0", "1", "5", "6", "4") VN_SM3_EXPAND3(j + 9, "1", "0", "4", "5", "6") \
  VN_SM3_EXPAND3(j + 12, "0", "1", "6", "4", "5") VN_SM3_EXPAND3(j + 15, "1", "0", "5", "6", "4")

// Adds the low or the high word of a 64-bit register.
#define VN_SM3_ADD_LO(d, s, pair) "add w" d ", w" s ", w" pair "\n\t"
#define VN_SM3_ADD_HI(d, s, pair) "add x" d ", x" s ", x" pair ", lsr #32\n\t"

// One round. Scratch: w9 = A <<< 12, w10 = SS1, w11 = SS2, w12/w13 the
// halves of FF and GG. TT1 builds up in d's register and TT2 in h's, so
// that the caller's renaming (a..h -> d, a, b, c, h, e, f, g) moves nothing;
// b and f take their rotations here. FF and GG of rounds 16-63 are summed
// as two disjoint halves: FF = (a & b) + ((a ^ b) & c), GG = (e & f) +
// (g & ~e).
#define VN_SM3_ROUND(a, b, c, d, e, f, g, h, kreg, khalf, wreg, half, FFGG) \
  "ror w9, w" a ", #20\n\t"                                                 \
  "add w10, w9, w" e "\n\t"                                                 \
  VN_SM3_ADD_##khalf("10", "10", kreg)                                      \
  "ror w10, w10, #25\n\t"                                                   \
  "eor w11, w10, w9\n\t"                                                    \
  VN_SM3_ADD_##half(d, d, "5")                                              \
  "add w" d ", w" d ", w11\n\t"                                             \
  VN_SM3_ADD_##half(h, h, wreg)                                             \
  "add w" h ", w" h ", w10\n\t"                                             \
  FFGG(a, b, c, d, e, f, g, h)                                              \
  "ror w" b ", w" b ", #23\n\t"                                             \
  "ror w" f ", w" f ", #13\n\t"                                             \
  "eor w12, w" h ", w" h ", ror #23\n\t"                                    \
  "eor w" h ", w12, w" h ", ror #15\n\t"
#define VN_SM3_XOR3(a, b, c, d, e, f, g, h)          \
  "eor w12, w" a ", w" b "\n\t"                       \
  "eor w12, w12, w" c "\n\t"                          \
  "add w" d ", w" d ", w12\n\t"                       \
  "eor w13, w" e ", w" f "\n\t"                       \
  "eor w13, w13, w" g "\n\t"                          \
  "add w" h ", w" h ", w13\n\t"
#define VN_SM3_MAJ_CHOOSE(a, b, c, d, e, f, g, h)    \
  "eor w12, w" a ", w" b "\n\t"                       \
  "and w13, w" a ", w" b "\n\t"                       \
  "and w12, w12, w" c "\n\t"                          \
  "add w" d ", w" d ", w13\n\t"                       \
  "add w" d ", w" d ", w12\n\t"                       \
  "and w12, w" e ", w" f "\n\t"                       \
  "bic w13, w" g ", w" e "\n\t"                       \
  "add w" h ", w" h ", w12\n\t"                       \
  "add w" h ", w" h ", w13\n\t"

// Four rounds from j (a multiple of 4). Registers: w19-w26 hold a..h at
// the start; x1-x4 carry W two words each: `cur0`/`cur1` W[j..j+3],
// `next0`/`next1` W[j+4..j+7]; x6/x7 and x14/x15 carry the round
// constants of this group and the next; x5 holds two words of W'.
#define VN_SM3_FOUR(j, cur0, cur1, next0, next1, k0, k1, kn0, kn1, FFGG)          \
  "ldp x" kn0 ", x" kn1 ", [%[k], #((4 * (" #j " + 4)) & 255)]\n\t"                  \
  "eor x5, x" cur0 ", x" next0 "\n\t"                                             \
  VN_SM3_ROUND("19", "20", "21", "22", "23", "24", "25", "26", k0, LO, cur0, LO, FFGG) \
  VN_SM3_ROUND("22", "19", "20", "21", "26", "23", "24", "25", k0, HI, cur0, HI, FFGG) \
  "eor x5, x" cur1 ", x" next1 "\n\t"                                             \
  VN_SM3_ROUND("21", "22", "19", "20", "25", "26", "23", "24", k1, LO, cur1, LO, FFGG) \
  VN_SM3_ROUND("20", "21", "22", "19", "24", "25", "26", "23", k1, HI, cur1, HI, FFGG)
// Eight rounds from j, then W[j+8..j+11] into the registers just freed.
#define VN_SM3_LOAD_W(j, r0, r1) "ldp x" r0 ", x" r1 ", [%[wb], #(4 * (" #j ") - 128)]\n\t"
#define VN_SM3_EIGHT(j, FFGG)                                                    \
  VN_SM3_FOUR(j, "1", "2", "3", "4", "6", "7", "14", "15", FFGG)                 \
  VN_SM3_LOAD_W(j + 8, "1", "2")                                                 \
  VN_SM3_FOUR(j + 4, "3", "4", "1", "2", "14", "15", "6", "7", FFGG)             \
  VN_SM3_LOAD_W(j + 12, "3", "4")

void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  if (blocks == 0) return;
  // W[0..67]; the last expansion step writes W[67..70], and the last group
  // of rounds loads W[68..71] ahead without using it.
  alignas(16) uint32_t w[72];
  w[71] = 0;
  asm volatile(
      "ldp w19, w20, [%[state]]\n\t"
      "ldp w21, w22, [%[state], #8]\n\t"
      "ldp w23, w24, [%[state], #16]\n\t"
      "ldp w25, w26, [%[state], #24]\n\t"
      "ldp q7, q20, [%[rot]]\n\t"
      // The first group's round constants; the last group of each block
      // loads them again for the next.
      "ldp x6, x7, [%[k]]\n\t"
      "1:\n\t"
      "ld1 {v0.16b-v3.16b}, [%[data]], #64\n\t"
      "rev32 v0.16b, v0.16b\n\t"
      "rev32 v1.16b, v1.16b\n\t"
      "rev32 v2.16b, v2.16b\n\t"
      "rev32 v3.16b, v3.16b\n\t"
      "st1 {v0.16b-v3.16b}, [%[w]]\n\t"
      // W[13..15], W[10..12], W[7..9]; v0 holds W[0..3], the first p.
      "ext v4.16b, v3.16b, v3.16b, #4\n\t"
      "ext v5.16b, v2.16b, v3.16b, #8\n\t"
      "ext v6.16b, v1.16b, v2.16b, #12\n\t"
      VN_SM3_EXPAND18(16)
      VN_SM3_EXPAND18(34)
      VN_SM3_EXPAND18(52)
      "ldp x1, x2, [%[w]]\n\t"
      "ldp x3, x4, [%[w], #16]\n\t"
      VN_SM3_EIGHT(0, VN_SM3_XOR3)
      VN_SM3_EIGHT(8, VN_SM3_XOR3)
      VN_SM3_EIGHT(16, VN_SM3_MAJ_CHOOSE)
      VN_SM3_EIGHT(24, VN_SM3_MAJ_CHOOSE)
      VN_SM3_EIGHT(32, VN_SM3_MAJ_CHOOSE)
      VN_SM3_EIGHT(40, VN_SM3_MAJ_CHOOSE)
      VN_SM3_EIGHT(48, VN_SM3_MAJ_CHOOSE)
      VN_SM3_EIGHT(56, VN_SM3_MAJ_CHOOSE)
      "ldp w9, w10, [%[state]]\n\t"
      "ldp w11, w12, [%[state], #8]\n\t"
      "eor w19, w19, w9\n\t"
      "eor w20, w20, w10\n\t"
      "eor w21, w21, w11\n\t"
      "eor w22, w22, w12\n\t"
      "ldp w9, w10, [%[state], #16]\n\t"
      "ldp w11, w12, [%[state], #24]\n\t"
      "eor w23, w23, w9\n\t"
      "eor w24, w24, w10\n\t"
      "eor w25, w25, w11\n\t"
      "eor w26, w26, w12\n\t"
      "stp w19, w20, [%[state]]\n\t"
      "stp w21, w22, [%[state], #8]\n\t"
      "stp w23, w24, [%[state], #16]\n\t"
      "stp w25, w26, [%[state], #24]\n\t"
      "subs %[blocks], %[blocks], #1\n\t"
      "b.ne 1b\n\t"
      : [data] "+r"(data), [blocks] "+r"(blocks)
      : [state] "r"(state), [w] "r"(w), [wb] "r"(w + 32), [k] "r"(kRoundConstants),
        [rot] "r"(kByteRotations)
      : "cc", "memory", "x1", "x2", "x3", "x4", "x5", "x6", "x7", "x9", "x10", "x11", "x12",
        "x13", "x14", "x15", "x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "v0",
        "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v18", "v19", "v20");
  secure_wipe(w, sizeof w);
}

bool supported() { return true; }

}  // namespace

const Sm3Impl sm3_arm64_impl = {"arm64-scalar", supported, compress};

}  // namespace vn::crypto

#endif
