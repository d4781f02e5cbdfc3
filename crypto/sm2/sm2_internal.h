// SM2 internals: 256-bit numbers in four 64-bit limbs, arithmetic modulo the
// field prime p (Montgomery form, R = 2^256) and modulo the group order n,
// curve points, and the raw cores behind the exports.
//
// Field elements inside point arithmetic are always in Montgomery form; the
// scalar operations ord_* take and give plain values. Every routine that can
// see a secret (field operations, scalar operations, point_mul_base,
// point_mul, the selection helpers) runs in constant time: no branch and no
// memory index depends on the values. The *_vartime routines are for public
// data only (signature verification).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "crypto/dispatch.h"
#include "crypto/secure_memory.h"
#include "crypto/sm2/field_ops.h"
#include "crypto/sm2/field_variants.h"

namespace vn::crypto::sm2 {

__extension__ typedef unsigned __int128 u128;

struct U256 {
  uint64_t w[4];  // least significant limb first
};

// Affine point; (0, 0) stands for the point at infinity.
struct AffinePoint {
  U256 x, y;
};

// Jacobian point (x = X / Z^2, y = Y / Z^3); Z = 0 is the point at infinity.
struct JacobianPoint {
  U256 x, y, z;
};

// ---- implementations chosen at run time (crypto/dispatch.h) ----
// The field arithmetic: see field_variants.h.

// The constant-time scan of a table of affine points (the base-point
// tables of k*G); see affine_lookup_ct.
struct ScanImpl {
  const char *name;
  bool (*supported)();
  void (*affine_lookup)(AffinePoint *out, const AffinePoint *table, size_t count,
                        uint64_t index);
};
extern Dispatch<ScanImpl> scan_dispatch;

// ---- constant-time helpers ----
// Inline: the point formulas make a selection or a zero test at every
// step, and a call around each cost more than the work.
// All-ones when the argument is zero, else zero.
inline uint64_t ct_is_zero_mask(uint64_t v) {
  return field::barrier(0 - ((~v & (v - 1)) >> 63));
}
// All-ones when a == b, else zero.
inline uint64_t ct_eq_mask(uint64_t a, uint64_t b) { return ct_is_zero_mask(a ^ b); }
inline uint64_t u256_is_zero_mask(const U256 *a) {
  return ct_is_zero_mask(a->w[0] | a->w[1] | a->w[2] | a->w[3]);
}
// r = mask ? a : r, for mask all-ones or zero.
inline void u256_cmov(U256 *r, const U256 *a, uint64_t mask) {
  mask = field::barrier(mask);
  for (int i = 0; i < 4; ++i) r->w[i] = (r->w[i] & ~mask) | (a->w[i] & mask);
}
// Copies entry `index` (0 to count - 1) of `table` into *out by reading every
// entry; an index outside the range gives all zeros.
void affine_lookup_ct(AffinePoint *out, const AffinePoint *table, size_t count,
                      uint64_t index);
void jacobian_lookup_ct(JacobianPoint *out, const JacobianPoint *table,
                        size_t count, uint64_t index);
// Wipes each of its arguments: the temporaries a routine leaves on the
// stack. Inline, a store or two per value, since the point formulas wipe a
// dozen temporaries at every step of a scalar multiplication, where a call
// per value cost a tenth of the signature; the empty asm that may read each
// value keeps the stores from being dropped.
template <class T>
[[gnu::always_inline]] inline void wipe_one(T &v) {
  std::memset(&v, 0, sizeof v);
  __asm__ __volatile__("" : : "r"(&v) : "memory");
}
template <class... T>
[[gnu::always_inline]] inline void wipe_all(T &...v) {
  (wipe_one(v), ...);
}

// ---- 256-bit numbers ----
void u256_from_be(U256 *r, const unsigned char in[32]);
void u256_to_be(unsigned char out[32], const U256 *a);
// Constant time: -1 (all-ones) when a < b, else 0.
uint64_t u256_lt_mask(const U256 *a, const U256 *b);
// 1 <= a <= n - 1, constant time.
bool scalar_in_range(const U256 *a);

extern const U256 kFieldP;
extern const U256 kOrderN;

// ---- field modulo p, Montgomery form ----
void fp_to_mont(U256 *r, const U256 *a);
void fp_from_mont(U256 *r, const U256 *a);
inline void fp_add(U256 *r, const U256 *a, const U256 *b) { field::add_p(r->w, a->w, b->w); }
inline void fp_sub(U256 *r, const U256 *a, const U256 *b) { field::sub_p(r->w, a->w, b->w); }
inline void fp_neg(U256 *r, const U256 *a) {
  const uint64_t zero[4] = {0, 0, 0, 0};
  field::sub_p(r->w, zero, a->w);
}
#if defined(__aarch64__)
// Inline on 64-bit Arm: a point formula is a dozen of these, and the call
// around each cost a tenth of the multiplication.
inline void fp_mul(U256 *r, const U256 *a, const U256 *b) {  // a * b / R
  with_field([&](auto f) { f.mul_p(r->w, a->w, b->w); });
}
inline void fp_sqr(U256 *r, const U256 *a) {
  with_field([&](auto f) { f.sqr_p(r->w, a->w); });
}
#else
void fp_mul(U256 *r, const U256 *a, const U256 *b);  // a * b / R
void fp_sqr(U256 *r, const U256 *a);
#endif
void fp_inv(U256 *r, const U256 *a);  // Montgomery in and out; 0 gives 0
// The same in variable time, for public values only.
void fp_inv_vartime(U256 *r, const U256 *a);

// ---- scalars modulo n, plain values ----
void ord_add(U256 *r, const U256 *a, const U256 *b);  // a, b < 2^256; one n subtraction
void ord_sub(U256 *r, const U256 *a, const U256 *b);
void ord_mul(U256 *r, const U256 *a, const U256 *b);  // a, b < n
void ord_inv(U256 *r, const U256 *a);                 // 0 gives 0
// *zinv = z^-1 mod p (Montgomery in and out) and *uinv = u^-1 mod n (plain),
// as signing needs them; 0 gives 0.
void fp_ord_inv2(U256 *zinv, const U256 *z, U256 *uinv, const U256 *u);
// Constant time: a mod n for any a < 2^256.
void ord_reduce(U256 *r, const U256 *a);

// ---- curve points ----
// Converts between external big-endian x || y (64 bytes) and Montgomery
// affine form.
void affine_from_bytes(AffinePoint *r, const unsigned char in[64]);
void affine_to_bytes(unsigned char out[64], const AffinePoint *a);
bool point_on_curve(const AffinePoint *a);
void point_double(JacobianPoint *r, const JacobianPoint *a);
void point_to_affine(AffinePoint *r, const JacobianPoint *a);
// k * G for any 256-bit k, constant time.
void point_mul_base(AffinePoint *r, const U256 *k);
void point_mul_base_jacobian(JacobianPoint *r, const U256 *k);
// k * Q for any 256-bit k, constant time in k (Q is treated as public).
void point_mul(AffinePoint *r, const AffinePoint *q, const U256 *k);
void point_mul_jacobian(JacobianPoint *r, const AffinePoint *q, const U256 *k);
// The stack below the *_jacobian entry points that each multiplication's
// frames may use and that the entry point overwrites on return. The
// deepest measured: k*G about 1.3 KiB, k*Q about 3.8 KiB (clang for musl;
// g++ builds use less). A test reads the stack back after each.
constexpr std::size_t kMulBaseStack = 3072;
constexpr std::size_t kMulStack = kMaxStackScrub;
// Both points to affine form with a single inversion; if either is at
// infinity, both results are (0, 0). Constant time.
void points_to_affine2(AffinePoint *r1, const JacobianPoint *a1,
                       AffinePoint *r2, const JacobianPoint *a2);
// Q, 3Q, ..., 15Q in affine form: the public key's side of the one-shot
// double multiplication. For Q = (0, 0) (standing for infinity) only the
// first entry is set.
struct KeyOddMultiples {
  AffinePoint odd[8];
};
void key_odd_multiples(KeyOddMultiples *t, const AffinePoint *q);
// a * G + b * Q, variable time; Jacobian result. The first form builds Q's
// odd multiples itself.
void point_mul_double_vartime(JacobianPoint *r, const U256 *a,
                              const AffinePoint *q, const U256 *b);
void point_mul_double_vartime(JacobianPoint *r, const U256 *a,
                              const KeyOddMultiples *q, const U256 *b);
// The variable-time pieces of these, for public points only. r = a + b
// for any a and b, equal, opposite or at infinity (Z = 0).
void add_mixed_vartime(JacobianPoint *r, const JacobianPoint *a, const AffinePoint *b);
// Affine forms of n public points, none at infinity, with one inversion;
// r and a do not overlap.
void points_to_affine_vartime(AffinePoint *r, const JacobianPoint *a, int n);
// Width-w non-adjacent form of a public a < 2^256: digits[i] is 0 or odd
// in -(2^(w-1) - 1)..2^(w-1) - 1, a = sum of digits[i] * 2^i, at most one
// nonzero digit in any w in a row. Returns the number of digits up to the
// highest nonzero one (0 for a = 0).
inline constexpr int kWnafDigits = 258;
int wnaf_vartime(int16_t digits[kWnafDigits], const U256 *a, int w);
// One term of a sum of multiples of a public point P: digits of a
// non-adjacent form (digits[i] stands for digits[i] * 2^i * P) over
// odd[j] = (2j + 1) * P.
struct WnafTerm {
  const int16_t *digits;
  const AffinePoint *odd;
};
// The sum of the terms over their digits 0 to len - 1, with one chain of
// doublings for all (point.cpp). Every term has len digits: a zero past
// its last nonzero one, rather than a length of its own to test at every
// step.
void point_sum_vartime(JacobianPoint *r, const WnafTerm *terms, int count, int len);

// ---- keys, randomness, key derivation ----
// Fills out with n bytes from the operating system's CSPRNG; false when it
// is unavailable.
bool random_bytes(unsigned char *out, size_t n);
// n characters of "a-zA-Z0-9", uniformly drawn.
bool random_text(size_t n, char *out);
// The character of an accepted byte b: b mod 62 counts through a-z, A-Z,
// 0-9 in that order, without a branch or a table on b.
char alphanumeric_of(unsigned char b);
// A uniform scalar in [1, n - 1] as 32 big-endian bytes.
bool random_scalar(unsigned char out[32]);
// KDF of GB/T 32918.4 on SM3: out = SM3(z || 1) || SM3(z || 2) || ...,
// klen bytes.
void sm2_kdf(const unsigned char *z, size_t zlen, size_t klen,
             unsigned char *out);
int sm2_public_from_private(const unsigned char *d, size_t d_len,
                            unsigned char out[64], uint32_t *out_len);

// ---- raw cores (C1 || C2 || C3, r || s) ----
// Test seam: encryption with a given k (1 <= k <= n - 1), for the published
// example and the benchmarks; the export always draws k itself.
int sm2_encrypt_raw_for_testing(const unsigned char *msg, size_t n, const unsigned char *k,
                                size_t k_len, const unsigned char *pub, size_t pub_len,
                                unsigned char *out, size_t *out_len);
// On any failure, the n bytes at out hold zeros.
int sm2_decrypt_raw(const unsigned char *ct, size_t ct_len,
                    const unsigned char *d, size_t d_len, unsigned char *out,
                    size_t *out_len);
int sm2_sign_raw(const unsigned char *e, size_t e_len, const unsigned char *k,
                 size_t k_len, const unsigned char *d, size_t d_len,
                 unsigned char *sig, size_t *sig_len);
int sm2_verify_raw(const unsigned char *e, size_t e_len,
                   const unsigned char *pub, size_t pub_len,
                   const unsigned char *sig, size_t sig_len);
// The signer object's core, a signature with a = (1 + d)^-1 computed once
// for the key (1 <= k <= n - 1), and a check against a public key already
// read and checked (public_key_point).
int sm2_sign_with_inverse(const unsigned char e[32], const unsigned char k[32], const U256 *a,
                          unsigned char sig[64]);
int sm2_verify_point(const unsigned char e[32], const AffinePoint *q, const unsigned char sig[64]);
// The check behind it and behind the verifier object's: r and s in range,
// t = r + s not zero, then mul(sum, s, key, t) for s * G + t * Q and the
// comparison of its x with r - e.
using DoubleMul = void (*)(JacobianPoint *r, const U256 *a, const void *key, const U256 *b);
int sm2_verify_with(const unsigned char e[32], const unsigned char sig[64], DoubleMul mul,
                    const void *key);

// ---- text forms ----
// Clears `out` over its capacity *out_len; when the base64 text of the n
// bytes fits, writes it (no terminator), sets *out_len and returns 0, else
// returns -2 with the buffer clear and *out_len unchanged. -1 when out of
// memory.
// `secret` (private keys) takes the constant-time encoder.
int deliver_base64(char *out, uint32_t *out_len, const unsigned char *bytes,
                   size_t n, bool secret = false);

// What a base64 text holds: a private key, decoded in constant time, or a
// public value (a public key, a signature, a digest, a ciphertext), decoded
// by the faster table lookups. Both give the same bytes.
enum class TextKind { secret, public_value };

// Bytes of a base64 text, wiped and released when it leaves scope.
struct DecodedText {
  unsigned char *data = nullptr;
  uint64_t len = 0;
  DecodedText(const char *text, uint32_t n, TextKind kind = TextKind::secret);
  ~DecodedText();
  DecodedText(const DecodedText &) = delete;
  DecodedText &operator=(const DecodedText &) = delete;
  bool ok() const { return data != nullptr; }
};

}  // namespace vn::crypto::sm2
