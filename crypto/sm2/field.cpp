// Arithmetic modulo the SM2 prime p and the group order n on four 64-bit
// limbs. Field elements are kept in Montgomery form: p's low limb is
// 2^64 - 1, so -p^-1 mod 2^64 = 1 and each reduction step adds
// m * (p + 1) / 2^64 = m * (2^192 - 2^160 - 2^32 + 1), which needs shifts
// only. Everything here is constant time.
#include <cstring>

#include "crypto/cpu_features.h"
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

const U256 kFieldP = {{field::kP[0], field::kP[1], field::kP[2], field::kP[3]}};
const U256 kOrderN = {{field::kN[0], field::kN[1], field::kN[2], field::kN[3]}};

namespace {

// R^2 mod n, R = 2^256.
constexpr U256 kR2ModN = {{0x901192af7c114f20ULL, 0x3464504ade6fa2faULL,
                           0x620fc84c3affe0d4ULL, 0x1eb5e412a22b3d3bULL}};
using field::kN0;

using field::addc;
using field::barrier;
using field::reduce_once;
using field::subb;

inline uint64_t lo64(u128 v) { return static_cast<uint64_t>(v); }
inline uint64_t hi64(u128 v) { return static_cast<uint64_t>(v >> 64); }

// t[0..5] += a * b, with t[5] receiving the carries (t[5] starts at 0 or 1
// and stays below 4).
inline void mul_add_row(uint64_t t[6], const uint64_t a[4], uint64_t b) {
  const u128 p0 = static_cast<u128>(a[0]) * b;
  const u128 p1 = static_cast<u128>(a[1]) * b;
  const u128 p2 = static_cast<u128>(a[2]) * b;
  const u128 p3 = static_cast<u128>(a[3]) * b;
  uint64_t c = 0;
  t[0] = addc(t[0], lo64(p0), &c);
  t[1] = addc(t[1], lo64(p1), &c);
  t[2] = addc(t[2], lo64(p2), &c);
  t[3] = addc(t[3], lo64(p3), &c);
  t[4] = addc(t[4], 0, &c);
  t[5] += c;
  c = 0;
  t[1] = addc(t[1], hi64(p0), &c);
  t[2] = addc(t[2], hi64(p1), &c);
  t[3] = addc(t[3], hi64(p2), &c);
  t[4] = addc(t[4], hi64(p3), &c);
  t[5] += c;
}

// One Montgomery step modulo p: t = (t + m * p) / 2^64 with m = t[0].
inline void redc_step_p(uint64_t t[6]) {
  uint64_t v[4];
  field::redc_addend_p(t[0], v);
  uint64_t c = 0;
  t[0] = addc(t[1], v[0], &c);
  t[1] = addc(t[2], v[1], &c);
  t[2] = addc(t[3], v[2], &c);
  t[3] = addc(t[4], v[3], &c);
  t[4] = t[5] + c;
  t[5] = 0;
}

// a * b / R mod p, operand scanning with the reduction interleaved.
inline void mont_mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t t[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    mul_add_row(t, a, b[i]);
    redc_step_p(t);
  }
  reduce_once(r, t, t[4], kFieldP.w);
}

// a^2 / R mod p: each cross product once, doubled, then the squares, then
// four reduction steps on the low half.
inline void mont_sqr_p(uint64_t r[4], const uint64_t a[4]) {
  uint64_t t[8];
  u128 acc;
  uint64_t c;
  acc = static_cast<u128>(a[0]) * a[1];
  t[1] = lo64(acc);
  c = hi64(acc);
  acc = static_cast<u128>(a[0]) * a[2] + c;
  t[2] = lo64(acc);
  c = hi64(acc);
  acc = static_cast<u128>(a[0]) * a[3] + c;
  t[3] = lo64(acc);
  t[4] = hi64(acc);
  acc = static_cast<u128>(a[1]) * a[2] + t[3];
  t[3] = lo64(acc);
  c = hi64(acc);
  acc = static_cast<u128>(a[1]) * a[3] + t[4] + c;
  t[4] = lo64(acc);
  t[5] = hi64(acc);
  acc = static_cast<u128>(a[2]) * a[3] + t[5];
  t[5] = lo64(acc);
  t[6] = hi64(acc);
  t[7] = t[6] >> 63;
  t[6] = (t[6] << 1) | (t[5] >> 63);
  t[5] = (t[5] << 1) | (t[4] >> 63);
  t[4] = (t[4] << 1) | (t[3] >> 63);
  t[3] = (t[3] << 1) | (t[2] >> 63);
  t[2] = (t[2] << 1) | (t[1] >> 63);
  t[1] = t[1] << 1;
  const u128 s0 = static_cast<u128>(a[0]) * a[0];
  const u128 s1 = static_cast<u128>(a[1]) * a[1];
  const u128 s2 = static_cast<u128>(a[2]) * a[2];
  const u128 s3 = static_cast<u128>(a[3]) * a[3];
  t[0] = lo64(s0);
  c = 0;
  t[1] = addc(t[1], hi64(s0), &c);
  t[2] = addc(t[2], lo64(s1), &c);
  t[3] = addc(t[3], hi64(s1), &c);
  t[4] = addc(t[4], lo64(s2), &c);
  t[5] = addc(t[5], hi64(s2), &c);
  t[6] = addc(t[6], lo64(s3), &c);
  t[7] = addc(t[7], hi64(s3), &c);
  field::redc_p(r, t);
}

// Montgomery multiplication modulo n (operand scanning).
inline void mont_mul_n_portable(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  uint64_t t[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    mul_add_row(t, a, b[i]);
    const uint64_t m = t[0] * kN0;
    mul_add_row(t, kOrderN.w, m);  // t[0] becomes 0
    t[0] = t[1];
    t[1] = t[2];
    t[2] = t[3];
    t[3] = t[4];
    t[4] = t[5];
    t[5] = 0;
  }
  reduce_once(r, t, t[4], kOrderN.w);
}

}  // namespace

void u256_from_be(U256 *r, const unsigned char in[32]) {
  for (int i = 0; i < 4; ++i) {
    uint64_t v = 0;
    for (int j = 0; j < 8; ++j) v = (v << 8) | in[(3 - i) * 8 + j];
    r->w[i] = v;
  }
}

void u256_to_be(unsigned char out[32], const U256 *a) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 8; ++j) {
      out[(3 - i) * 8 + j] = static_cast<unsigned char>(a->w[i] >> (56 - 8 * j));
    }
  }
}

uint64_t u256_lt_mask(const U256 *a, const U256 *b) {
  uint64_t borrow = 0;
  for (int i = 0; i < 4; ++i) subb(a->w[i], b->w[i], &borrow);
  return barrier(0 - borrow);
}

bool scalar_in_range(const U256 *a) {
  const uint64_t ok = ~u256_is_zero_mask(a) & u256_lt_mask(a, &kOrderN);
  return (ok & 1) != 0;
}

// ---- the variant in use (field_variants.h) ----

namespace {

[[maybe_unused]] bool always() { return true; }

#if defined(__x86_64__)
// MULX needs BMI2, the two carry chains ADX; the build must have the code
// (field_adx.h).
bool adx_supported() { return VN_SM2_ADX_CODE && is_bmi2_capable() && is_adx_capable(); }
#endif

// VN_SM2_ADX_ALWAYS (a test configuration only) fixes the MULX/ADX code at
// compile time, so that the compiler inlines its assembly everywhere and
// any operand the assembly does not declare shows; that build cannot run
// the portable code.
#if defined(VN_SM2_ADX_ALWAYS)
bool portable_supported() { return false; }
#else
bool portable_supported() { return true; }
#endif

}  // namespace

const FieldImpl field_portable_impl = {"portable", portable_supported};
#if defined(__x86_64__)
const FieldImpl field_adx_impl = {"x86-adx", adx_supported};
#elif defined(__aarch64__)
// MUL, UMULH and the carry chains are part of every 64-bit Arm processor.
const FieldImpl field_arm64_impl = {"arm64", always};
#endif

namespace {

const FieldImpl *const kFieldImpls[] = {
#if defined(__x86_64__)
    &field_adx_impl,
#elif defined(__aarch64__)
    &field_arm64_impl,
#endif
    &field_portable_impl,
};

}  // namespace

constinit Dispatch<FieldImpl> field_dispatch{kFieldImpls};

namespace {

// Chosen while the library loads, so that with_field finds the record.
[[maybe_unused]] const FieldImpl *const kChosenAtLoad = field_dispatch.current();

}  // namespace

void PortableField::mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  mont_mul_p(r, a, b);
}

void PortableField::sqr_p(uint64_t r[4], const uint64_t a[4]) { mont_sqr_p(r, a); }

void PortableField::mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  mont_mul_n_portable(r, a, b);
}

#if !defined(__aarch64__)
void fp_mul(U256 *r, const U256 *a, const U256 *b) {
  with_field([&](auto f) { f.mul_p(r->w, a->w, b->w); });
}

void fp_sqr(U256 *r, const U256 *a) {
  with_field([&](auto f) { f.sqr_p(r->w, a->w); });
}
#endif

namespace {

void mont_mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
  with_field([&](auto f) { f.mul_n(r, a, b); });
}

}  // namespace

void fp_to_mont(U256 *r, const U256 *a) {
  const U256 r2 = {{field::kR2P[0], field::kR2P[1], field::kR2P[2], field::kR2P[3]}};
  fp_mul(r, a, &r2);
}

void fp_from_mont(U256 *r, const U256 *a) {
  const uint64_t one[4] = {1, 0, 0, 0};
  mont_mul_p(r->w, a->w, one);
}

void ord_add(U256 *r, const U256 *a, const U256 *b) {
  uint64_t s[4], carry = 0;
  for (int i = 0; i < 4; ++i) s[i] = addc(a->w[i], b->w[i], &carry);
  // One subtraction of n, also when the sum is 2n or more.
  uint64_t borrow = 0, d[4];
  for (int i = 0; i < 4; ++i) d[i] = subb(s[i], kOrderN.w[i], &borrow);
  const uint64_t keep = barrier(0 - (borrow & (carry ^ 1)));
  for (int i = 0; i < 4; ++i) r->w[i] = (s[i] & keep) | (d[i] & ~keep);
}

void ord_sub(U256 *r, const U256 *a, const U256 *b) {
  uint64_t d[4], borrow = 0;
  for (int i = 0; i < 4; ++i) d[i] = subb(a->w[i], b->w[i], &borrow);
  const uint64_t mask = barrier(0 - borrow);
  uint64_t carry = 0;
  for (int i = 0; i < 4; ++i) r->w[i] = addc(d[i], kOrderN.w[i] & mask, &carry);
}

void ord_reduce(U256 *r, const U256 *a) {
  reduce_once(r->w, a->w, 0, kOrderN.w);
}

void ord_mul(U256 *r, const U256 *a, const U256 *b) {
  uint64_t t[4];
  mont_mul_n(t, a->w, b->w);
  mont_mul_n(r->w, t, kR2ModN.w);
}

}  // namespace vn::crypto::sm2
