// Short constant-time operations on four 64-bit limbs modulo the SM2 prime,
// kept inline: point formulas call them a dozen times each, and a call per
// four-limb addition cost as much as the addition itself.
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vn::crypto::sm2::field {

__extension__ typedef unsigned __int128 wide;

// p = 2^256 - 2^224 - 2^96 + 2^64 - 1, least significant limb first.
inline constexpr uint64_t kP0 = 0xffffffffffffffffULL;
inline constexpr uint64_t kP1 = 0xffffffff00000000ULL;
inline constexpr uint64_t kP2 = 0xffffffffffffffffULL;
inline constexpr uint64_t kP3 = 0xfffffffeffffffffULL;
inline constexpr uint64_t kP[4] = {kP0, kP1, kP2, kP3};
// R^2 mod p, R = 2^256: a Montgomery product with it enters Montgomery form.
inline constexpr uint64_t kR2P[4] = {0x0000000200000003ULL, 0x00000002ffffffffULL,
                                     0x0000000100000001ULL, 0x0000000400000002ULL};
// The group order n.
inline constexpr uint64_t kN[4] = {0x53bbf40939d54123ULL, 0x7203df6b21c6052bULL,
                                   0xffffffffffffffffULL, 0xfffffffeffffffffULL};
inline constexpr uint64_t kN0 = 0x327f9e8872350975ULL;  // -n^-1 mod 2^64

// Hides a mask from the optimiser so that selections stay branch-free.
inline uint64_t barrier(uint64_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// Add and subtract with carry: the x86-64 intrinsics compile to adc/sbb
// chains; elsewhere the 128-bit form does the same.
#if defined(__x86_64__)
inline uint64_t addc(uint64_t a, uint64_t b, uint64_t *carry) {
  unsigned long long s;
  *carry = _addcarry_u64(static_cast<unsigned char>(*carry), a, b, &s);
  return s;
}
inline uint64_t subb(uint64_t a, uint64_t b, uint64_t *borrow) {
  unsigned long long d;
  *borrow = _subborrow_u64(static_cast<unsigned char>(*borrow), a, b, &d);
  return d;
}
#else
inline uint64_t addc(uint64_t a, uint64_t b, uint64_t *carry) {
  const wide s = static_cast<wide>(a) + b + *carry;
  *carry = static_cast<uint64_t>(s >> 64);
  return static_cast<uint64_t>(s);
}
inline uint64_t subb(uint64_t a, uint64_t b, uint64_t *borrow) {
  const wide d = static_cast<wide>(a) - b - *borrow;
  *borrow = static_cast<uint64_t>(d >> 64) & 1;
  return static_cast<uint64_t>(d);
}
#endif

// r = (top:s) mod p for a value below 2p, where top is the 257th bit.
inline void reduce_once_p(uint64_t r[4], const uint64_t s[4], uint64_t top) {
  uint64_t borrow = 0;
  const uint64_t d0 = subb(s[0], kP0, &borrow);
  const uint64_t d1 = subb(s[1], kP1, &borrow);
  const uint64_t d2 = subb(s[2], kP2, &borrow);
  const uint64_t d3 = subb(s[3], kP3, &borrow);
  // Keep s only when the subtraction went below zero.
  const uint64_t keep = barrier(top - borrow);  // 0 or all-ones
  r[0] = (s[0] & keep) | (d0 & ~keep);
  r[1] = (s[1] & keep) | (d1 & ~keep);
  r[2] = (s[2] & keep) | (d2 & ~keep);
  r[3] = (s[3] & keep) | (d3 & ~keep);
}

// r = (top:s) mod m for a value below 2m, where top is the 257th bit.
inline void reduce_once(uint64_t r[4], const uint64_t s[4], uint64_t top,
                        const uint64_t m[4]) {
  uint64_t borrow = 0;
  uint64_t d[4];
  for (int i = 0; i < 4; ++i) d[i] = subb(s[i], m[i], &borrow);
  // Keep s only when the subtraction went below zero.
  const uint64_t keep = barrier(top - borrow);  // 0 or all-ones
  for (int i = 0; i < 4; ++i) r[i] = (s[i] & keep) | (d[i] & ~keep);
}

#if defined(__aarch64__)
// The same two operations as single blocks of ADDS/ADCS (or SUBS/SBCS) and
// CSEL on limbs held in registers: the portable form above compiles to
// roughly three times as many instructions on 64-bit Arm.
[[gnu::always_inline]] inline void add_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const uint64_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  uint64_t s0, s1, s2, s3, d0, d1, d2, d3, top;
  // The sums in registers of their own, so that operands still live need
  // no copies; p's limbs as inputs, materialised once per routine.
  __asm__(
      "adds %[s0], %[a0], %[b0]\n\t"
      "adcs %[s1], %[a1], %[b1]\n\t"
      "adcs %[s2], %[a2], %[b2]\n\t"
      "adcs %[s3], %[a3], %[b3]\n\t"
      "adc %[top], xzr, xzr\n\t"
      // minus p; the all-ones limbs as +1 and +0 with the same carries
      "adds %[d0], %[s0], #1\n\t"
      "sbcs %[d1], %[s1], %[p1]\n\t"
      "adcs %[d2], %[s2], xzr\n\t"
      "sbcs %[d3], %[s3], %[p3]\n\t"
      "sbcs %[top], %[top], xzr\n\t"
      "csel %[s0], %[s0], %[d0], cc\n\t"
      "csel %[s1], %[s1], %[d1], cc\n\t"
      "csel %[s2], %[s2], %[d2], cc\n\t"
      "csel %[s3], %[s3], %[d3], cc\n\t"
      : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3),
        [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3),
        [top] "=&r"(top)
      : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3),
        [b0] "r"(b0), [b1] "r"(b1), [b2] "r"(b2), [b3] "r"(b3),
        [p1] "r"(kP1), [p3] "r"(kP3)
      : "cc");
  r[0] = s0;
  r[1] = s1;
  r[2] = s2;
  r[3] = s3;
}

[[gnu::always_inline]] inline void sub_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
  const uint64_t b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
  uint64_t d0, d1, d2, d3, mask, m1, m3;
  __asm__(
      "subs %[d0], %[a0], %[b0]\n\t"
      "sbcs %[d1], %[a1], %[b1]\n\t"
      "sbcs %[d2], %[a2], %[b2]\n\t"
      "sbcs %[d3], %[a3], %[b3]\n\t"
      // all-ones after a borrow: add p back
      "sbc %[mask], xzr, xzr\n\t"
      "and %[m1], %[mask], #0xffffffff00000000\n\t"
      "and %[m3], %[mask], #0xfffffffeffffffff\n\t"
      "adds %[d0], %[d0], %[mask]\n\t"
      "adcs %[d1], %[d1], %[m1]\n\t"
      "adcs %[d2], %[d2], %[mask]\n\t"
      "adc %[d3], %[d3], %[m3]\n\t"
      : [d0] "=&r"(d0), [d1] "=&r"(d1), [d2] "=&r"(d2), [d3] "=&r"(d3),
        [mask] "=&r"(mask), [m1] "=&r"(m1), [m3] "=&r"(m3)
      : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3),
        [b0] "r"(b0), [b1] "r"(b1), [b2] "r"(b2), [b3] "r"(b3)
      : "cc");
  r[0] = d0;
  r[1] = d1;
  r[2] = d2;
  r[3] = d3;
}

// Small multiples 3a, 4a and 8a (a below p) in one block each: a shift (and
// for 3a an addition) gives top:s below 8p, then one fold of the top limb
// adds top * (2^256 - p) = top * [1, 2^32 - 1, 0, 2^32] to s. If that
// carries, s is left below 7 * (2^256 - p) < 2^227 and the value is
// s + 2^256 - p, below p. If not, s is below 2^256 < 2p, and s + 2^256 - p
// carries exactly when s >= p, leaving s - p. So the result is
// s + 2^256 - p when either addition carried, else s: one CSEL per limb.
#define VN_A64_FOLD_P                                \
  "lsl %[c3], %[top], #32\n\t"                       \
  "sub %[c1], %[c3], %[top]\n\t"                     \
  "adds %[s0], %[s0], %[top]\n\t"                    \
  "adcs %[s1], %[s1], %[c1]\n\t"                     \
  "adcs %[s2], %[s2], xzr\n\t"                       \
  "adcs %[s3], %[s3], %[c3]\n\t"                     \
  "cset %[top], cs\n\t"                              \
  "adds %[d0], %[s0], #1\n\t"                        \
  "adcs %[d1], %[s1], %[k1]\n\t"                     \
  "adcs %[d2], %[s2], xzr\n\t"                       \
  "adcs %[d3], %[s3], %[k3]\n\t"                     \
  "adc %[top], %[top], xzr\n\t"                      \
  "cmp %[top], #0\n\t"                               \
  "csel %[s0], %[s0], %[d0], eq\n\t"                 \
  "csel %[s1], %[s1], %[d1], eq\n\t"                 \
  "csel %[s2], %[s2], %[d2], eq\n\t"                 \
  "csel %[s3], %[s3], %[d3], eq\n\t"

// a << k as five limbs, k = 64 - k_rest (2 or 3).
#define VN_A64_SHL(k, k_rest)                        \
  "lsr %[top], %[a3], #" #k_rest "\n\t"              \
  "extr %[s3], %[a3], %[a2], #" #k_rest "\n\t"       \
  "extr %[s2], %[a2], %[a1], #" #k_rest "\n\t"       \
  "extr %[s1], %[a1], %[a0], #" #k_rest "\n\t"       \
  "lsl %[s0], %[a0], #" #k "\n\t"

#define VN_A64_SMALL_MULTIPLE(name, body)                                       \
  [[gnu::always_inline]] inline void name(uint64_t r[4], const uint64_t a[4]) { \
    const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];                  \
    uint64_t s0, s1, s2, s3, top, d0, d1, d2, d3, c1, c3;                       \
    __asm__(body VN_A64_FOLD_P                                                  \
            : [s0] "=&r"(s0), [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3),   \
              [top] "=&r"(top), [d0] "=&r"(d0), [d1] "=&r"(d1),                 \
              [d2] "=&r"(d2), [d3] "=&r"(d3), [c1] "=&r"(c1), [c3] "=&r"(c3)    \
            : [a0] "r"(a0), [a1] "r"(a1), [a2] "r"(a2), [a3] "r"(a3),           \
              [k1] "r"(0xffffffffULL), [k3] "r"(0x100000000ULL)                 \
            : "cc");                                                            \
    r[0] = s0;                                                                  \
    r[1] = s1;                                                                  \
    r[2] = s2;                                                                  \
    r[3] = s3;                                                                  \
  }

// 3a = (a << 1) + a.
VN_A64_SMALL_MULTIPLE(mul3_p,
                      "lsr %[top], %[a3], #63\n\t"
                      "extr %[s3], %[a3], %[a2], #63\n\t"
                      "extr %[s2], %[a2], %[a1], #63\n\t"
                      "extr %[s1], %[a1], %[a0], #63\n\t"
                      "lsl %[s0], %[a0], #1\n\t"
                      "adds %[s0], %[s0], %[a0]\n\t"
                      "adcs %[s1], %[s1], %[a1]\n\t"
                      "adcs %[s2], %[s2], %[a2]\n\t"
                      "adcs %[s3], %[s3], %[a3]\n\t"
                      "adc %[top], %[top], xzr\n\t")
VN_A64_SMALL_MULTIPLE(mul4_p, VN_A64_SHL(2, 62))
VN_A64_SMALL_MULTIPLE(mul8_p, VN_A64_SHL(3, 61))

#undef VN_A64_SMALL_MULTIPLE
#undef VN_A64_SHL
#undef VN_A64_FOLD_P
#else
inline void add_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t s[4], carry = 0;
  s[0] = addc(a[0], b[0], &carry);
  s[1] = addc(a[1], b[1], &carry);
  s[2] = addc(a[2], b[2], &carry);
  s[3] = addc(a[3], b[3], &carry);
  reduce_once_p(r, s, carry);
}

inline void sub_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t borrow = 0;
  const uint64_t d0 = subb(a[0], b[0], &borrow);
  const uint64_t d1 = subb(a[1], b[1], &borrow);
  const uint64_t d2 = subb(a[2], b[2], &borrow);
  const uint64_t d3 = subb(a[3], b[3], &borrow);
  const uint64_t mask = barrier(0 - borrow);
  uint64_t carry = 0;
  r[0] = addc(d0, kP0 & mask, &carry);
  r[1] = addc(d1, kP1 & mask, &carry);
  r[2] = addc(d2, kP2 & mask, &carry);
  r[3] = addc(d3, kP3 & mask, &carry);
}

// 3a, 4a and 8a by additions; the 64-bit Arm forms above give the same
// values in one block each.
inline void mul3_p(uint64_t r[4], const uint64_t a[4]) {
  uint64_t t[4];
  add_p(t, a, a);
  add_p(r, t, a);
}
inline void mul4_p(uint64_t r[4], const uint64_t a[4]) {
  add_p(r, a, a);
  add_p(r, r, r);
}
inline void mul8_p(uint64_t r[4], const uint64_t a[4]) {
  mul4_p(r, a);
  add_p(r, r, r);
}

#endif

// One Montgomery step modulo p with multiplier m (the low limb: since
// -p^-1 mod 2^64 = 1, the multiplier is the limb itself) shifts the value
// down by one limb while adding m * (p + 1) / 2^64 =
// m * (2^192 - 2^160 - 2^32 + 1) = [m, 0, 0, m] - [lo, hi, lo, hi], with
// lo = m << 32 and hi = m >> 32. This gives those four limbs; shifts only.
inline void redc_addend_p(uint64_t m, uint64_t v[4]) {
  const uint64_t lo = m << 32, hi = m >> 32;
  uint64_t borrow = 0;
  v[0] = subb(m, lo, &borrow);
  v[1] = subb(0, hi, &borrow);
  v[2] = subb(0, lo, &borrow);
  v[3] = m - hi - borrow;
}

// Montgomery reduction of a 512-bit value t (below p * 2^256) to
// t / 2^256 mod p: four steps on the low half, then the high half added.
inline void redc_p(uint64_t r[4], const uint64_t t[8]) {
  uint64_t w0 = t[0], w1 = t[1], w2 = t[2], w3 = t[3], w4 = 0;
  for (int i = 0; i < 4; ++i) {
    uint64_t v[4];
    redc_addend_p(w0, v);
    uint64_t c = 0;
    w0 = addc(w1, v[0], &c);
    w1 = addc(w2, v[1], &c);
    w2 = addc(w3, v[2], &c);
    w3 = addc(w4, v[3], &c);
    w4 = c;
  }
  uint64_t c = 0, sum[4];
  sum[0] = addc(w0, t[4], &c);
  sum[1] = addc(w1, t[5], &c);
  sum[2] = addc(w2, t[6], &c);
  sum[3] = addc(w3, t[7], &c);
  reduce_once_p(r, sum, w4 + c);
}

}  // namespace vn::crypto::sm2::field
