// Multiplication and squaring modulo the SM2 prime (Montgomery form) with
// MULX and the two independent carry chains of ADCX (CF) and ADOX (OF), for
// x86-64 processors that have BMI2 and ADX. The instructions sit in inline
// assembly, so no extra compiler flags are needed; field.cpp calls these only
// when the processor reports both extensions. Constant time: fixed
// instruction sequences, no branches, no memory index from the values.
#pragma once

#include <cstdint>

#if defined(__x86_64__)

namespace vn::crypto::sm2::adx {

// Every limb the assembly reads is a memory operand, so the compiler orders
// it after any store to that limb however the code is inlined. Optimised
// builds give each limb its own operand; unoptimised ones cannot spare an
// address register per limb, so one operand names the whole array and the
// limbs are written as offsets from it, "8*i+" before the operand (GNU
// assembler syntax; clang's assembler takes no such offset, so unoptimised
// clang builds leave this code out: VN_SM2_ADX_CODE).
#if defined(__OPTIMIZE__)
#define VN_SM2_ADX_CODE 1
#define VN_LIMB(x, i) "%[" #x #i "]"
#define VN_LIMBS4(x) \
  [x##0] "m"((x)[0]), [x##1] "m"((x)[1]), [x##2] "m"((x)[2]), [x##3] "m"((x)[3])
#define VN_LIMBS5(x) VN_LIMBS4(x), [x##4] "m"((x)[4])
#elif !defined(__clang__)
#define VN_SM2_ADX_CODE 1
template <int N>
inline const uint64_t (&limbs(const uint64_t *p))[N] {
  return *reinterpret_cast<const uint64_t(*)[N]>(p);
}
#define VN_LIMB(x, i) "8*" #i "+%[" #x "]"
#define VN_LIMBS4(x) [x] "m"(limbs<4>(x))
#define VN_LIMBS5(x) [x] "m"(limbs<5>(x))
#else
#define VN_SM2_ADX_CODE 0
#endif

#if VN_SM2_ADX_CODE

// One row of the schoolbook product: (r1..r5) += a * b[limb], with the
// low halves on the OF chain and the high halves on the CF chain. r5 is
// fresh (zeroed here, which also clears both flags).
#define VN_SM2_ROW(limb, r1, r2, r3, r4, r5)          \
  "movq " VN_LIMB(b, limb) ", %%rdx\n\t"                   \
  "xorl %k[" #r5 "], %k[" #r5 "]\n\t"               \
  "mulxq " VN_LIMB(a, 0) ", %[lo], %[hi]\n\t"                    \
  "adoxq %[lo], %[" #r1 "]\n\t"                     \
  "adcxq %[hi], %[" #r2 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 1) ", %[lo], %[hi]\n\t"                  \
  "adoxq %[lo], %[" #r2 "]\n\t"                     \
  "adcxq %[hi], %[" #r3 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 2) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #r3 "]\n\t"                     \
  "adcxq %[hi], %[" #r4 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 3) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #r4 "]\n\t"                     \
  "adcxq %[" #r5 "], %[hi]\n\t"                     \
  "adoxq %[hi], %[" #r5 "]\n\t"


// One Montgomery step on the low half (w0 w1 w2 w3 | c4): with m = w0 and
// -p^-1 = 1 mod 2^64, (w + m * p) / 2^64 = (w1 w2 w3 c4) + [m, 0, 0, m]
// - [lo, hi, lo, hi] with lo:hi = m * 2^32. The register of w0 ends up
// holding the new top limb, so the caller rotates the names.
#define VN_SM2_REDC_STEP(w0, w1, w2, w3, c4)         \
  "movq %[" #w0 "], %[lo]\n\t"                      \
  "shlq $32, %[lo]\n\t"                             \
  "movq %[" #w0 "], %[hi]\n\t"                      \
  "shrq $32, %[hi]\n\t"                             \
  "addq %[" #w0 "], %[" #w1 "]\n\t"                 \
  "adcq $0, %[" #w2 "]\n\t"                         \
  "adcq $0, %[" #w3 "]\n\t"                         \
  "adcq %[" #w0 "], %[" #c4 "]\n\t"                 \
  "movl $0, %k[" #w0 "]\n\t"                        \
  "adcq $0, %[" #w0 "]\n\t"                         \
  "subq %[lo], %[" #w1 "]\n\t"                      \
  "sbbq %[hi], %[" #w2 "]\n\t"                      \
  "sbbq %[lo], %[" #w3 "]\n\t"                      \
  "sbbq %[hi], %[" #c4 "]\n\t"                      \
  "sbbq $0, %[" #w0 "]\n\t"

// r = t / 2^256 mod p for t = t0..t7 below p * 2^256: four steps on the low
// half, the high half added, one conditional subtraction of p by cmov.
inline void redc(uint64_t r[4], uint64_t t0, uint64_t t1, uint64_t t2,
                 uint64_t t3, uint64_t t4, uint64_t t5, uint64_t t6,
                 uint64_t t7) {
  uint64_t lo, hi, c4;
  __asm__(
      "xorl %k[c4], %k[c4]\n\t"
      VN_SM2_REDC_STEP(t0, t1, t2, t3, c4)
      VN_SM2_REDC_STEP(t1, t2, t3, c4, t0)
      VN_SM2_REDC_STEP(t2, t3, c4, t0, t1)
      VN_SM2_REDC_STEP(t3, c4, t0, t1, t2)
      // w = (c4 t0 t1 t2) with the carry limb in t3
      "addq %[t4], %[c4]\n\t"
      "adcq %[t5], %[t0]\n\t"
      "adcq %[t6], %[t1]\n\t"
      "adcq %[t7], %[t2]\n\t"
      "adcq $0, %[t3]\n\t"
      "movabsq $0xffffffff00000000, %[lo]\n\t"
      "movabsq $0xfffffffeffffffff, %[hi]\n\t"
      "movq %[c4], %[t4]\n\t"
      "subq $-1, %[t4]\n\t"
      "movq %[t0], %[t5]\n\t"
      "sbbq %[lo], %[t5]\n\t"
      "movq %[t1], %[t6]\n\t"
      "sbbq $-1, %[t6]\n\t"
      "movq %[t2], %[t7]\n\t"
      "sbbq %[hi], %[t7]\n\t"
      "sbbq $0, %[t3]\n\t"
      "cmovaeq %[t4], %[c4]\n\t"
      "cmovaeq %[t5], %[t0]\n\t"
      "cmovaeq %[t6], %[t1]\n\t"
      "cmovaeq %[t7], %[t2]\n\t"
      : [t0] "+r"(t0), [t1] "+r"(t1), [t2] "+r"(t2), [t3] "+r"(t3),
        [t4] "+r"(t4), [t5] "+r"(t5), [t6] "+r"(t6), [t7] "+r"(t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi), [c4] "=&r"(c4)
      :
      : "cc");
  r[0] = c4;
  r[1] = t0;
  r[2] = t1;
  r[3] = t2;
}

#undef VN_SM2_REDC_STEP

inline void mont_mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7, lo, hi;
  __asm__(
      "movq " VN_LIMB(b, 0) ", %%rdx\n\t"
      "mulxq " VN_LIMB(a, 0) ", %[t0], %[t1]\n\t"
      "mulxq " VN_LIMB(a, 1) ", %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq " VN_LIMB(a, 2) ", %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "mulxq " VN_LIMB(a, 3) ", %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      VN_SM2_ROW(1, t1, t2, t3, t4, t5)
      VN_SM2_ROW(2, t2, t3, t4, t5, t6)
      VN_SM2_ROW(3, t3, t4, t5, t6, t7)
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3),
        [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : VN_LIMBS4(a), VN_LIMBS4(b)
      : "rdx", "cc");
  redc(r, t0, t1, t2, t3, t4, t5, t6, t7);
}

#undef VN_SM2_ROW

// Each cross product once on a plain carry chain, then the doubling on the
// CF chain interleaved with the squares on the OF chain.
inline void sqr_wide(const uint64_t a[4], uint64_t &t0, uint64_t &t1,
                     uint64_t &t2, uint64_t &t3, uint64_t &t4, uint64_t &t5,
                     uint64_t &t6, uint64_t &t7) {
  uint64_t lo, hi;
  __asm__(
      "movq " VN_LIMB(a, 0) ", %%rdx\n\t"
      "mulxq " VN_LIMB(a, 1) ", %[t1], %[t2]\n\t"
      "mulxq " VN_LIMB(a, 2) ", %[lo], %[t3]\n\t"
      "addq %[lo], %[t2]\n\t"
      "mulxq " VN_LIMB(a, 3) ", %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "movq " VN_LIMB(a, 1) ", %%rdx\n\t"
      "mulxq " VN_LIMB(a, 3) ", %[lo], %[t5]\n\t"
      "adcq %[lo], %[t4]\n\t"
      "movq " VN_LIMB(a, 2) ", %%rdx\n\t"
      "mulxq " VN_LIMB(a, 3) ", %[lo], %[t6]\n\t"
      "adcq %[lo], %[t5]\n\t"
      "adcq $0, %[t6]\n\t"
      "movq " VN_LIMB(a, 1) ", %%rdx\n\t"
      "mulxq " VN_LIMB(a, 2) ", %[lo], %[hi]\n\t"
      "addq %[lo], %[t3]\n\t"
      "adcq %[hi], %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      "adcq $0, %[t6]\n\t"
      "xorl %k[t7], %k[t7]\n\t"
      "movq " VN_LIMB(a, 0) ", %%rdx\n\t"
      "mulxq %%rdx, %[t0], %[hi]\n\t"
      "adcxq %[t1], %[t1]\n\t"
      "adoxq %[hi], %[t1]\n\t"
      "movq " VN_LIMB(a, 1) ", %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t2], %[t2]\n\t"
      "adoxq %[lo], %[t2]\n\t"
      "adcxq %[t3], %[t3]\n\t"
      "adoxq %[hi], %[t3]\n\t"
      "movq " VN_LIMB(a, 2) ", %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t4], %[t4]\n\t"
      "adoxq %[lo], %[t4]\n\t"
      "adcxq %[t5], %[t5]\n\t"
      "adoxq %[hi], %[t5]\n\t"
      "movq " VN_LIMB(a, 3) ", %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcxq %[t6], %[t6]\n\t"
      "adoxq %[lo], %[t6]\n\t"
      "adcxq %[t7], %[t7]\n\t"
      "adoxq %[hi], %[t7]\n\t"
      : [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3),
        [t4] "=&r"(t4), [t5] "=&r"(t5), [t6] "=&r"(t6), [t7] "=&r"(t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : VN_LIMBS4(a)
      : "rdx", "cc");
}

inline void mont_sqr_p(uint64_t r[4], const uint64_t a[4]) {
  uint64_t t0, t1, t2, t3, t4, t5, t6, t7;
  sqr_wide(a, t0, t1, t2, t3, t4, t5, t6, t7);
  redc(r, t0, t1, t2, t3, t4, t5, t6, t7);
}


// Montgomery multiplication modulo a general odd modulus m (the group
// order), interleaved: per limb of b, acc += a * b[i], then acc += q * m
// with q = acc[0] * k[4] (k[4] = -m^-1 mod 2^64) and one limb dropped. k
// holds m's four limbs and then k[4]. The result, below 2m, is returned as
// five limbs (the last 0 or 1) for the caller's final subtraction.
#define VN_SM2_ORD_ROUND(limb, t0, t1, t2, t3, t4, t5) \
  "movq " VN_LIMB(b, limb) ", %%rdx\n\t"                   \
  "xorl %k[" #t5 "], %k[" #t5 "]\n\t"               \
  "mulxq " VN_LIMB(a, 0) ", %[lo], %[hi]\n\t"                    \
  "adoxq %[lo], %[" #t0 "]\n\t"                     \
  "adcxq %[hi], %[" #t1 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 1) ", %[lo], %[hi]\n\t"                  \
  "adoxq %[lo], %[" #t1 "]\n\t"                     \
  "adcxq %[hi], %[" #t2 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 2) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #t2 "]\n\t"                     \
  "adcxq %[hi], %[" #t3 "]\n\t"                     \
  "mulxq " VN_LIMB(a, 3) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #t3 "]\n\t"                     \
  "adcxq %[" #t5 "], %[hi]\n\t"                     \
  "adoxq %[hi], %[" #t4 "]\n\t"                     \
  "adoxq %[" #t5 "], %[" #t5 "]\n\t"                \
  "movq %[" #t0 "], %%rdx\n\t"                      \
  "imulq " VN_LIMB(k, 4) ", %%rdx\n\t"                        \
  "xorl %k[lo], %k[lo]\n\t"                         \
  "mulxq " VN_LIMB(k, 0) ", %[lo], %[hi]\n\t"                    \
  "adoxq %[lo], %[" #t0 "]\n\t"                     \
  "adcxq %[hi], %[" #t1 "]\n\t"                     \
  "mulxq " VN_LIMB(k, 1) ", %[lo], %[hi]\n\t"                  \
  "adoxq %[lo], %[" #t1 "]\n\t"                     \
  "adcxq %[hi], %[" #t2 "]\n\t"                     \
  "mulxq " VN_LIMB(k, 2) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #t2 "]\n\t"                     \
  "adcxq %[hi], %[" #t3 "]\n\t"                     \
  "mulxq " VN_LIMB(k, 3) ", %[lo], %[hi]\n\t"                 \
  "adoxq %[lo], %[" #t3 "]\n\t"                     \
  "adcxq %[hi], %[" #t4 "]\n\t"                     \
  "adoxq %[" #t0 "], %[" #t4 "]\n\t"                \
  "adcxq %[" #t0 "], %[" #t5 "]\n\t"                \
  "adoxq %[" #t0 "], %[" #t5 "]\n\t"

// t0 is zero after each round (q makes the low limb vanish), so it serves
// as the zero register for the last carries and as the next round's top.
inline void mont_mul_ord(uint64_t r[5], const uint64_t a[4], const uint64_t b[4],
                         const uint64_t k[5]) {
  uint64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5, lo, hi;
  __asm__(
      VN_SM2_ORD_ROUND(0, t0, t1, t2, t3, t4, t5)
      VN_SM2_ORD_ROUND(1, t1, t2, t3, t4, t5, t0)
      VN_SM2_ORD_ROUND(2, t2, t3, t4, t5, t0, t1)
      VN_SM2_ORD_ROUND(3, t3, t4, t5, t0, t1, t2)
      : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3),
        [t4] "+&r"(t4), [t5] "=&r"(t5), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : VN_LIMBS4(a), VN_LIMBS4(b), VN_LIMBS5(k)
      : "rdx", "cc");
  r[0] = t4;
  r[1] = t5;
  r[2] = t0;
  r[3] = t1;
  r[4] = t2;
}

#undef VN_SM2_ORD_ROUND

#else  // unoptimised clang: never selected (field.cpp), never run

inline void mont_mul_p(uint64_t *, const uint64_t *, const uint64_t *) { __builtin_trap(); }
inline void mont_sqr_p(uint64_t *, const uint64_t *) { __builtin_trap(); }
inline void mont_mul_ord(uint64_t *, const uint64_t *, const uint64_t *, const uint64_t *) {
  __builtin_trap();
}

#endif  // VN_SM2_ADX_CODE

#undef VN_LIMB
#undef VN_LIMBS4
#undef VN_LIMBS5

}  // namespace vn::crypto::sm2::adx

#endif  // __x86_64__
