// SM4 with NEON alone, for arm64 processors without the SM4 instructions.
//
// The 256-byte S-box sits in sixteen vector registers (v16-v31) and is read
// with TBL/TBX, so no memory address and no branch depends on the key or
// the data, in the rounds and in the key schedule alike. Four blocks share
// a vector, one 32-bit word of each block per lane (LD4/ST4 transpose them
// on the way in and out); eight blocks run as two interleaved groups so
// that each group's long TBL chain overlaps the other's. Runs of fewer than
// four blocks are padded with zero blocks in a stack buffer, so even a
// single block takes this path.
//
// The kernels are written as assembly because the compiler's allocation of
// the four-register TBL tables (consecutive registers) spills and copies
// them on every round; here every register has one fixed role:
//   v0-v3   words 0-3 of the first group of four blocks
//   v4-v7   words 0-3 of the second group
//   v8      byte indices that rotate each 32-bit lane left by 8
//   v9      0x40 in every byte, the step between the four 64-entry tables
//   v10-v12 index / rotated S output, S output, mixing term of group one
//   v13-v15 the same for group two (v12 first carries the round key)
#include "crypto/sm4/sm4.h"

#if defined(__aarch64__)

#include <algorithm>

#include "crypto/sm4/sm4_tables.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/data_symbols.h"

namespace vn::crypto {

namespace {

alignas(16) constexpr unsigned char kRotl8[16] = {3, 0, 1, 2, 7, 4, 5, 6,
                                                  11, 8, 9, 10, 15, 12, 13, 14};

#define VN_V(r) r ".16b"
#define VN_INSN3(op, d, a, b) op " " VN_V(d) ", " VN_V(a) ", " VN_V(b) "\n\t"

// Loads the S-box into v16-v31 and its table step into v9.
#define VN_SM4_SETUP                                   \
  "ld1 {v16.16b-v19.16b}, [%[sbox]], #64\n\t"          \
  "ld1 {v20.16b-v23.16b}, [%[sbox]], #64\n\t"          \
  "ld1 {v24.16b-v27.16b}, [%[sbox]], #64\n\t"          \
  "ld1 {v28.16b-v31.16b}, [%[sbox]]\n\t"               \
  "movi v9.16b, #0x40\n\t"
// The rounds also need the rotation indices in v8.
#define VN_SM4_ROUND_SETUP VN_SM4_SETUP "ldr q8, [%[rot8]]\n\t"

// Steps of one round on one group: x0 ^= T(x1 ^ x2 ^ x3 ^ rk), with the
// index in i, S's output in y and the mixing term in m; the round key is
// in v12 (taken before group one overwrites it).
#define VN_SM4_IN(x1, x2, x3, i) \
  VN_INSN3("eor", i, x1, x2) VN_INSN3("eor", i, i, x3) VN_INSN3("eor", i, i, "v12")
// S: TBL over entries 0-63 gives zero for larger indices; each TBX fills in
// the next 64 entries once the index is moved down into 0-63 (indices out
// of range leave their byte alone).
#define VN_SM4_S0(i, y) "tbl " VN_V(y) ", {v16.16b-v19.16b}, " VN_V(i) "\n\t"
#define VN_SM4_SK(i, y, tables) \
  VN_INSN3("sub", i, i, "v9") "tbx " VN_V(y) ", {" tables "}, " VN_V(i) "\n\t"
#define VN_SM4_S1(i, y) VN_SM4_SK(i, y, "v20.16b-v23.16b")
#define VN_SM4_S2(i, y) VN_SM4_SK(i, y, "v24.16b-v27.16b")
#define VN_SM4_S3(i, y) VN_SM4_SK(i, y, "v28.16b-v31.16b")
// L(B) = B ^ (B <<< 2) ^ (B <<< 10) ^ (B <<< 18) ^ (B <<< 24)
//      = B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^ (B <<< 16)) <<< 2),
// the byte rotations being a TBL and halfword swaps (REV32).
#define VN_SM4_L1(y, i, m)                                      \
  "tbl " VN_V(i) ", {" VN_V(y) "}, v8.16b\n\t"                  \
  "rev32 " m ".8h, " y ".8h\n\t"                                \
  VN_INSN3("eor", m, m, y) VN_INSN3("eor", m, m, i)
#define VN_SM4_L2(x0, y, i, m) \
  VN_INSN3("eor", x0, x0, y) "rev32 " i ".8h, " i ".8h\n\t" VN_INSN3("eor", x0, x0, i)
#define VN_SM4_L3(x0, y, m)                                     \
  "shl " y ".4s, " m ".4s, #2\n\t"                              \
  "sri " y ".4s, " m ".4s, #30\n\t" VN_INSN3("eor", x0, x0, y)

#define VN_SM4_KEY "ld1r {v12.4s}, [%[key]], #4\n\t"

// One round on the first group alone.
#define VN_SM4_ROUND1(a0, a1, a2, a3)                                                  \
  VN_SM4_KEY VN_SM4_IN(a1, a2, a3, "v10") VN_SM4_S0("v10", "v11")                     \
  VN_SM4_S1("v10", "v11") VN_SM4_S2("v10", "v11") VN_SM4_S3("v10", "v11")             \
  VN_SM4_L1("v11", "v10", "v12") VN_SM4_L2(a0, "v11", "v10", "v12")                   \
  VN_SM4_L3(a0, "v11", "v12")

// One round on both groups, their steps interleaved.
#define VN_SM4_ROUND2(a0, a1, a2, a3, b0, b1, b2, b3)                                 \
  VN_SM4_KEY VN_SM4_IN(a1, a2, a3, "v10") VN_SM4_IN(b1, b2, b3, "v13")                \
  VN_SM4_S0("v10", "v11") VN_SM4_S0("v13", "v14")                                     \
  VN_SM4_S1("v10", "v11") VN_SM4_S1("v13", "v14")                                     \
  VN_SM4_S2("v10", "v11") VN_SM4_S2("v13", "v14")                                     \
  VN_SM4_S3("v10", "v11") VN_SM4_S3("v13", "v14")                                     \
  VN_SM4_L1("v11", "v10", "v12") VN_SM4_L1("v14", "v13", "v15")                       \
  VN_SM4_L2(a0, "v11", "v10", "v12") VN_SM4_L2(b0, "v14", "v13", "v15")               \
  VN_SM4_L3(a0, "v11", "v12") VN_SM4_L3(b0, "v14", "v15")

#define VN_SM4_LOAD(first, last)                                  \
  "ld4 {" first ".4s-" last ".4s}, [%[in]], #64\n\t"
#define VN_SM4_REV(d, s) "rev32 " VN_V(d) ", " VN_V(s) "\n\t"
#define VN_SM4_REV4(x0, x1, x2, x3) VN_SM4_REV(x0, x0) VN_SM4_REV(x1, x1) VN_SM4_REV(x2, x2) VN_SM4_REV(x3, x3)
// The output is the last four words in reverse order; REV32 into v10-v13
// both restores the byte order and lines the words up for ST4.
#define VN_SM4_STORE(x0, x1, x2, x3)                                                   \
  VN_SM4_REV("v10", x3) VN_SM4_REV("v11", x2) VN_SM4_REV("v12", x1) VN_SM4_REV("v13", x0) \
  "st4 {v10.4s-v13.4s}, [%[out]], #64\n\t"

#define VN_SM4_CLOBBERS                                                                  \
  "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11",   \
      "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", \
      "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31"

// Eight blocks at a time, `pairs` times (at least once).
void crypt8(const uint32_t rk[32], const unsigned char *in, unsigned char *out, size_t pairs) {
  const unsigned char *sbox = kSm4Sbox;
  const uint32_t *key;
  size_t rounds;
  asm volatile(
      VN_SM4_ROUND_SETUP
      "1:\n\t"
      VN_SM4_LOAD("v0", "v3") VN_SM4_LOAD("v4", "v7")
      VN_SM4_REV4("v0", "v1", "v2", "v3") VN_SM4_REV4("v4", "v5", "v6", "v7")
      "mov %[key], %[rk]\n\t"
      "mov %[rounds], #8\n\t"
      "2:\n\t"
      VN_SM4_ROUND2("v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7")
      VN_SM4_ROUND2("v1", "v2", "v3", "v0", "v5", "v6", "v7", "v4")
      VN_SM4_ROUND2("v2", "v3", "v0", "v1", "v6", "v7", "v4", "v5")
      VN_SM4_ROUND2("v3", "v0", "v1", "v2", "v7", "v4", "v5", "v6")
      "subs %[rounds], %[rounds], #1\n\t"
      "b.ne 2b\n\t"
      VN_SM4_STORE("v0", "v1", "v2", "v3") VN_SM4_STORE("v4", "v5", "v6", "v7")
      "subs %[pairs], %[pairs], #1\n\t"
      "b.ne 1b\n\t"
      : [in] "+r"(in), [out] "+r"(out), [pairs] "+r"(pairs), [sbox] "+r"(sbox),
        [key] "=&r"(key), [rounds] "=&r"(rounds)
      : [rk] "r"(rk), [rot8] "r"(kRotl8)
      : "cc", VN_SM4_CLOBBERS);
}

// Four blocks.
void crypt4(const uint32_t rk[32], const unsigned char *in, unsigned char *out) {
  const unsigned char *sbox = kSm4Sbox;
  const uint32_t *key = rk;
  size_t rounds;
  asm volatile(
      VN_SM4_ROUND_SETUP
      VN_SM4_LOAD("v0", "v3") VN_SM4_REV4("v0", "v1", "v2", "v3")
      "mov %[rounds], #8\n\t"
      "2:\n\t"
      VN_SM4_ROUND1("v0", "v1", "v2", "v3")
      VN_SM4_ROUND1("v1", "v2", "v3", "v0")
      VN_SM4_ROUND1("v2", "v3", "v0", "v1")
      VN_SM4_ROUND1("v3", "v0", "v1", "v2")
      "subs %[rounds], %[rounds], #1\n\t"
      "b.ne 2b\n\t"
      VN_SM4_STORE("v0", "v1", "v2", "v3")
      : [in] "+r"(in), [out] "+r"(out), [sbox] "+r"(sbox), [key] "+r"(key),
        [rounds] "=&r"(rounds)
      : [rot8] "r"(kRotl8)
      : "cc", VN_SM4_CLOBBERS);
}

void crypt(const uint32_t rk[32], const unsigned char *in, unsigned char *out, size_t blocks) {
  if (blocks >= 8) {
    crypt8(rk, in, out, blocks / 8);
    in += blocks / 8 * 128;
    out += blocks / 8 * 128;
    blocks %= 8;
  }
  if (blocks >= 4) {
    crypt4(rk, in, out);
    blocks -= 4;
    in += 64;
    out += 64;
  }
  if (blocks > 0) {
    unsigned char buf[64] = {};
    std::copy(in, in + 16 * blocks, buf);
    crypt4(rk, buf, buf);
    std::copy(buf, buf + 16 * blocks, out);
    secure_wipe(buf, sizeof buf);
  }
}

// The key schedule, one word per round: the XORs and the rotations of
// L'(B) = B ^ (B <<< 13) ^ (B <<< 23) run in general registers, where a
// rotation folds into the XOR, and only S goes through the vector unit
// (lane 0 of v10/v11).
#define VN_SM4_KEY_ROUND(k0, k1, k2, k3, ck)       \
  "eor w8, " k1 ", " k2 "\n\t"                     \
  "eor w8, w8, " k3 "\n\t"                         \
  "eor w8, w8, " ck "\n\t"                         \
  "fmov s10, w8\n\t"                               \
  VN_SM4_S0("v10", "v11") VN_SM4_S1("v10", "v11")  \
  VN_SM4_S2("v10", "v11") VN_SM4_S3("v10", "v11")  \
  "fmov w8, s11\n\t"                               \
  "eor " k0 ", " k0 ", w8\n\t"                     \
  "eor " k0 ", " k0 ", w8, ror #19\n\t"            \
  "eor " k0 ", " k0 ", w8, ror #9\n\t"             \
  "str " k0 ", [%[rk]], #4\n\t"

void expand(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
  const unsigned char *sbox = kSm4Sbox;
  const uint32_t *ck = CK;
  uint32_t *dst = rk;
  size_t rounds;
  asm volatile(
      VN_SM4_SETUP
      "ldp w10, w11, [%[key]]\n\t"
      "ldp w12, w13, [%[key], #8]\n\t"
      "ldp w14, w15, [%[fk]]\n\t"
      "rev w10, w10\n\t"
      "rev w11, w11\n\t"
      "rev w12, w12\n\t"
      "rev w13, w13\n\t"
      "eor w10, w10, w14\n\t"
      "eor w11, w11, w15\n\t"
      "ldp w14, w15, [%[fk], #8]\n\t"
      "eor w12, w12, w14\n\t"
      "eor w13, w13, w15\n\t"
      "mov %[rounds], #8\n\t"
      "1:\n\t"
      "ldp w14, w15, [%[ck]], #8\n\t"
      VN_SM4_KEY_ROUND("w10", "w11", "w12", "w13", "w14")
      VN_SM4_KEY_ROUND("w11", "w12", "w13", "w10", "w15")
      "ldp w14, w15, [%[ck]], #8\n\t"
      VN_SM4_KEY_ROUND("w12", "w13", "w10", "w11", "w14")
      VN_SM4_KEY_ROUND("w13", "w10", "w11", "w12", "w15")
      "subs %[rounds], %[rounds], #1\n\t"
      "b.ne 1b\n\t"
      // No key material stays behind in the scratch registers.
      "mov w8, wzr\n\t"
      "mov w10, wzr\n\t"
      "mov w11, wzr\n\t"
      "mov w12, wzr\n\t"
      "mov w13, wzr\n\t"
      "movi v10.16b, #0\n\t"
      "movi v11.16b, #0\n\t"
      : [rk] "+r"(dst), [ck] "+r"(ck), [sbox] "+r"(sbox), [rounds] "=&r"(rounds)
      : [key] "r"(key), [fk] "r"(FK)
      : "cc", "x8", "x10", "x11", "x12", "x13", "x14", "x15", VN_SM4_CLOBBERS);
  if (decrypt) std::reverse(rk, rk + 32);
}

bool always() { return true; }

}  // namespace

const Sm4Impl sm4_neon_impl = {"neon", always, crypt, expand};

}  // namespace vn::crypto

#endif
