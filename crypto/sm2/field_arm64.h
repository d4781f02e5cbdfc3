// Multiplication and squaring modulo the SM2 prime p and modulo the group
// order n (Montgomery form, R = 2^256) for 64-bit Arm: MUL and UMULH for the
// halves of each limb product, ADDS/ADCS carry chains, CSEL for the final
// selection. Constant time: fixed instruction sequences, no branches, no
// memory index from the values.
//
// Every block takes its limbs in registers and gives its results in
// registers; the only memory any block reads is the modulus table of the
// order reduction, which is named as an input operand. The product and the
// reduction are separate blocks so that each needs at most twenty
// registers, which unoptimised builds can still provide.
#pragma once

#include <cstdint>

#if defined(__aarch64__)

namespace vn::crypto::sm2::arm64 {

// 512-bit product of two four-limb values, by rows of a * b[i].
#define VN_A64_ROW(b, r0, r1, r2, r3, r4)            \
  "mul %[x0], %[a0], %[" #b "]\n\t"                  \
  "mul %[x1], %[a1], %[" #b "]\n\t"                  \
  "mul %[x2], %[a2], %[" #b "]\n\t"                  \
  "mul %[x3], %[a3], %[" #b "]\n\t"                  \
  "adds %[" #r0 "], %[" #r0 "], %[x0]\n\t"           \
  "adcs %[" #r1 "], %[" #r1 "], %[x1]\n\t"           \
  "adcs %[" #r2 "], %[" #r2 "], %[x2]\n\t"           \
  "adcs %[" #r3 "], %[" #r3 "], %[x3]\n\t"           \
  "adc %[" #r4 "], xzr, xzr\n\t"                     \
  "umulh %[x0], %[a0], %[" #b "]\n\t"                \
  "umulh %[x1], %[a1], %[" #b "]\n\t"                \
  "umulh %[x2], %[a2], %[" #b "]\n\t"                \
  "umulh %[x3], %[a3], %[" #b "]\n\t"                \
  "adds %[" #r1 "], %[" #r1 "], %[x0]\n\t"           \
  "adcs %[" #r2 "], %[" #r2 "], %[x1]\n\t"           \
  "adcs %[" #r3 "], %[" #r3 "], %[x2]\n\t"           \
  "adc %[" #r4 "], %[" #r4 "], %[x3]\n\t"

struct Wide {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7;
};

[[gnu::always_inline]] inline Wide mul_wide(const uint64_t a[4], const uint64_t b[4]) {
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const uint64_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, x0, x1, x2, x3;
  __asm__(
      // row 0 writes t0..t4 directly
      "mul %[t0], %[a0], %[b0]\n\t"
      "umulh %[t1], %[a0], %[b0]\n\t"
      "mul %[x1], %[a1], %[b0]\n\t"
      "umulh %[t2], %[a1], %[b0]\n\t"
      "mul %[x2], %[a2], %[b0]\n\t"
      "umulh %[t3], %[a2], %[b0]\n\t"
      "mul %[x3], %[a3], %[b0]\n\t"
      "umulh %[t4], %[a3], %[b0]\n\t"
      "adds %[t1], %[t1], %[x1]\n\t"
      "adcs %[t2], %[t2], %[x2]\n\t"
      "adcs %[t3], %[t3], %[x3]\n\t"
      "adc %[t4], %[t4], xzr\n\t"
      VN_A64_ROW(b1, t1, t2, t3, t4, t5)
      VN_A64_ROW(b2, t2, t3, t4, t5, t6)
      VN_A64_ROW(b3, t3, t4, t5, t6, t7)
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3),
        [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7),
        [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
      : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3),
        [b0] "r"(b0), [b1] "r"(b1), [b2] "r"(b2), [b3] "r"(b3)
      : "cc");
  return Wide{t0, t1, t2, t3, t4, t5, t6, t7};
}

#undef VN_A64_ROW

// 512-bit square: the six cross products once, doubled, then the squares.
[[gnu::always_inline]] inline Wide sqr_wide(const uint64_t a[4]) {
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, x0, x1, x2, x3;
  __asm__(
      "mul %[t1], %[a0], %[a1]\n\t"
      "umulh %[t2], %[a0], %[a1]\n\t"
      "mul %[x0], %[a0], %[a2]\n\t"
      "umulh %[t3], %[a0], %[a2]\n\t"
      "mul %[x1], %[a0], %[a3]\n\t"
      "umulh %[t4], %[a0], %[a3]\n\t"
      "adds %[t2], %[t2], %[x0]\n\t"
      "adcs %[t3], %[t3], %[x1]\n\t"
      "adc %[t4], %[t4], xzr\n\t"
      "mul %[x0], %[a1], %[a2]\n\t"
      "umulh %[x1], %[a1], %[a2]\n\t"
      "mul %[x2], %[a1], %[a3]\n\t"
      "umulh %[t5], %[a1], %[a3]\n\t"
      "mul %[x3], %[a2], %[a3]\n\t"
      "umulh %[t6], %[a2], %[a3]\n\t"
      // a1 * a3 and a2 * a3 (low halves) at limbs 4 and 5
      "adds %[t4], %[t4], %[x2]\n\t"
      "adcs %[t5], %[t5], %[x3]\n\t"
      "adc %[t6], %[t6], xzr\n\t"
      // a1 * a2 at limbs 3 and 4
      "adds %[t3], %[t3], %[x0]\n\t"
      "adcs %[t4], %[t4], %[x1]\n\t"
      "adcs %[t5], %[t5], xzr\n\t"
      "adc %[t6], %[t6], xzr\n\t"
      // doubled
      "adds %[t1], %[t1], %[t1]\n\t"
      "adcs %[t2], %[t2], %[t2]\n\t"
      "adcs %[t3], %[t3], %[t3]\n\t"
      "adcs %[t4], %[t4], %[t4]\n\t"
      "adcs %[t5], %[t5], %[t5]\n\t"
      "adcs %[t6], %[t6], %[t6]\n\t"
      "adc %[t7], xzr, xzr\n\t"
      // the squares; MUL and UMULH leave the flags alone
      "mul %[t0], %[a0], %[a0]\n\t"
      "umulh %[x0], %[a0], %[a0]\n\t"
      "mul %[x1], %[a1], %[a1]\n\t"
      "umulh %[x2], %[a1], %[a1]\n\t"
      "adds %[t1], %[t1], %[x0]\n\t"
      "adcs %[t2], %[t2], %[x1]\n\t"
      "adcs %[t3], %[t3], %[x2]\n\t"
      "mul %[x0], %[a2], %[a2]\n\t"
      "umulh %[x1], %[a2], %[a2]\n\t"
      "mul %[x2], %[a3], %[a3]\n\t"
      "umulh %[x3], %[a3], %[a3]\n\t"
      "adcs %[t4], %[t4], %[x0]\n\t"
      "adcs %[t5], %[t5], %[x1]\n\t"
      "adcs %[t6], %[t6], %[x2]\n\t"
      "adc %[t7], %[t7], %[x3]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3),
        [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7),
        [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
      : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3)
      : "cc");
  return Wide{t0, t1, t2, t3, t4, t5, t6, t7};
}

// One Montgomery step modulo p on the low half (w0 w1 w2 w3). With
// m = w0, -p^-1 = 1 mod 2^64 and p = 2^256 - c, c = 2^224 + 2^96 - 2^64 + 1:
// (w + m * p) / 2^64 = (w1 w2 w3 m) - m * 2^160 - m * (2^32 - 1)
//                    = (w1 w2 w3 m) - [e0, e1, lo, hi],
// lo:hi = m * 2^32 and e0:e1 = lo:hi - m. The result is below 2^256, so the
// subtraction modulo 2^256 is exact. The new top limb lands in w0's
// register; the caller rotates the names.
#define VN_A64_REDC_P(w0, w1, w2, w3)                \
  "lsl %[x0], %[" #w0 "], #32\n\t"                   \
  "lsr %[x1], %[" #w0 "], #32\n\t"                   \
  "subs %[x2], %[x0], %[" #w0 "]\n\t"                \
  "sbc %[x3], %[x1], xzr\n\t"                        \
  "subs %[" #w1 "], %[" #w1 "], %[x2]\n\t"           \
  "sbcs %[" #w2 "], %[" #w2 "], %[x3]\n\t"           \
  "sbcs %[" #w3 "], %[" #w3 "], %[x0]\n\t"           \
  "sbc %[" #w0 "], %[" #w0 "], %[x1]\n\t"

// r = t / 2^256 mod p for t below p * 2^256: four steps on the low half,
// the high half added (the sum is below 2p), one subtraction of p kept or
// dropped by CSEL. Subtracting p's all-ones limbs is written as adding 1
// (ADDS) and adding zero (ADCS), which give the same result and carry.
[[gnu::always_inline]] inline void redc_p(uint64_t r[4], const Wide &t) {
  uint64_t t0 = t.t0, t1 = t.t1, t2 = t.t2, t3 = t.t3;
  uint64_t t4 = t.t4, t5 = t.t5, t6 = t.t6, t7 = t.t7;
  uint64_t x0, x1, x2, x3;
  __asm__(
      VN_A64_REDC_P(t0, t1, t2, t3)
      VN_A64_REDC_P(t1, t2, t3, t0)
      VN_A64_REDC_P(t2, t3, t0, t1)
      VN_A64_REDC_P(t3, t0, t1, t2)
      "adds %[t0], %[t0], %[t4]\n\t"
      "adcs %[t1], %[t1], %[t5]\n\t"
      "adcs %[t2], %[t2], %[t6]\n\t"
      "adcs %[t3], %[t3], %[t7]\n\t"
      "adc %[t4], xzr, xzr\n\t"
      "adds %[x0], %[t0], #1\n\t"
      "sbcs %[x1], %[t1], %[p1]\n\t"
      "adcs %[x2], %[t2], xzr\n\t"
      "sbcs %[x3], %[t3], %[p3]\n\t"
      "sbcs %[t4], %[t4], xzr\n\t"
      // borrow (carry clear): the sum was below p
      "csel %[t0], %[t0], %[x0], cc\n\t"
      "csel %[t1], %[t1], %[x1], cc\n\t"
      "csel %[t2], %[t2], %[x2], cc\n\t"
      "csel %[t3], %[t3], %[x3], cc\n\t"
      : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3),
        [t4] "+&r"(t4), [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3)
      : [t5] "r"(t5), [t6] "r"(t6), [t7] "r"(t7),
        [p1] "r"(0xffffffff00000000ULL), [p3] "r"(0xfffffffeffffffffULL)
      : "cc");
  r[0] = t0;
  r[1] = t1;
  r[2] = t2;
  r[3] = t3;
}

#undef VN_A64_REDC_P

// n's four limbs, then -n^-1 mod 2^64.
struct OrderConstants {
  uint64_t n[4];
  uint64_t n0inv;
};

// One Montgomery step modulo n on the low half (w0 w1 w2 w3): q = w0 *
// n0inv, (w + q * n) / 2^64 < 2^192 + n < 2^256, so again no carry leaves
// the four limbs; the new top limb lands in w0's register.
#define VN_A64_REDC_N(w0, w1, w2, w3)                \
  "mul %[q], %[" #w0 "], %[k]\n\t"                   \
  "mul %[x0], %[q], %[n0]\n\t"                       \
  "mul %[x1], %[q], %[n1]\n\t"                       \
  "mul %[x2], %[q], %[n2]\n\t"                       \
  "mul %[x3], %[q], %[n3]\n\t"                       \
  "adds %[" #w0 "], %[" #w0 "], %[x0]\n\t"           \
  "adcs %[" #w1 "], %[" #w1 "], %[x1]\n\t"           \
  "adcs %[" #w2 "], %[" #w2 "], %[x2]\n\t"           \
  "adcs %[" #w3 "], %[" #w3 "], %[x3]\n\t"           \
  "adc %[" #w0 "], xzr, xzr\n\t"                     \
  "umulh %[x0], %[q], %[n0]\n\t"                     \
  "umulh %[x1], %[q], %[n1]\n\t"                     \
  "umulh %[x2], %[q], %[n2]\n\t"                     \
  "umulh %[x3], %[q], %[n3]\n\t"                     \
  "adds %[" #w1 "], %[" #w1 "], %[x0]\n\t"           \
  "adcs %[" #w2 "], %[" #w2 "], %[x1]\n\t"           \
  "adcs %[" #w3 "], %[" #w3 "], %[x2]\n\t"           \
  "adc %[" #w0 "], %[" #w0 "], %[x3]\n\t"

// r = t / 2^256 mod n for t below n * 2^256, as redc_p. The constants are
// read from `c`, which is declared as the block's memory input.
inline void redc_n(uint64_t r[4], const Wide &t, const OrderConstants &c) {
  uint64_t t0 = t.t0, t1 = t.t1, t2 = t.t2, t3 = t.t3;
  uint64_t x0, x1, x2, x3, q, n0, n1, n2, n3, k;
  __asm__(
      "ldp %[n0], %[n1], [%[c]]\n\t"
      "ldp %[n2], %[n3], [%[c], #16]\n\t"
      "ldr %[k], [%[c], #32]\n\t"
      VN_A64_REDC_N(t0, t1, t2, t3)
      VN_A64_REDC_N(t1, t2, t3, t0)
      VN_A64_REDC_N(t2, t3, t0, t1)
      VN_A64_REDC_N(t3, t0, t1, t2)
      "adds %[t0], %[t0], %[t4]\n\t"
      "adcs %[t1], %[t1], %[t5]\n\t"
      "adcs %[t2], %[t2], %[t6]\n\t"
      "adcs %[t3], %[t3], %[t7]\n\t"
      "adc %[k], xzr, xzr\n\t"
      "subs %[x0], %[t0], %[n0]\n\t"
      "sbcs %[x1], %[t1], %[n1]\n\t"
      "sbcs %[x2], %[t2], %[n2]\n\t"
      "sbcs %[x3], %[t3], %[n3]\n\t"
      "sbcs %[k], %[k], xzr\n\t"
      "csel %[t0], %[t0], %[x0], cc\n\t"
      "csel %[t1], %[t1], %[x1], cc\n\t"
      "csel %[t2], %[t2], %[x2], cc\n\t"
      "csel %[t3], %[t3], %[x3], cc\n\t"
      : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3),
        [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3),
        [q] "=&r"(q), [n0] "=&r"(n0), [n1] "=&r"(n1), [n2] "=&r"(n2),
        [n3] "=&r"(n3), [k] "=&r"(k)
      : [t4] "r"(t.t4), [t5] "r"(t.t5), [t6] "r"(t.t6), [t7] "r"(t.t7),
        [c] "r"(&c), "m"(c)
      : "cc");
  r[0] = t0;
  r[1] = t1;
  r[2] = t2;
  r[3] = t3;
}

#undef VN_A64_REDC_N

[[gnu::always_inline]] inline void mont_mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  redc_p(r, mul_wide(a, b));
}

[[gnu::always_inline]] inline void mont_sqr_p(uint64_t r[4], const uint64_t a[4]) { redc_p(r, sqr_wide(a)); }

inline void mont_mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4],
                       const OrderConstants &c) {
  redc_n(r, mul_wide(a, b), c);
}

}  // namespace vn::crypto::sm2::arm64

#endif  // __aarch64__
