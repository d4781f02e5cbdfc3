// Points of the SM2 curve y^2 = x^3 - 3x + b in Jacobian coordinates over
// the Montgomery field, and the scalar multiplications.
//
// k*G uses 37 tables of 64 affine multiples (signed 7-bit windows, one table
// per window, so no doublings), built once at first use and read-only after.
// Each lookup reads the whole table. k*Q uses signed 5-bit windows over a
// 16-entry table built per call, with the same full-table lookups. Both add
// from a point at infinity with masked selections, so no branch depends on
// the scalar. Verification's a*G + b*Q is public and runs in variable time.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "crypto/cpu_features.h"
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

namespace {

constexpr U256 kOneMont = {{0x0000000000000001ULL, 0x00000000ffffffffULL,
                            0x0000000000000000ULL, 0x0000000100000000ULL}};
constexpr U256 kBMont = {{0x90d230632bc0dd42ULL, 0x71cf379ae9b537abULL,
                          0x527981505ea51c3cULL, 0x240fe188ba20e2c8ULL}};
constexpr AffinePoint kGMont = {
    {{0x61328990f418029eULL, 0x3e7981eddca6c050ULL, 0xd6a1ed99ac24c3c3ULL,
      0x91167a5ee1c13b05ULL}},
    {{0xc1354e593c2d0dddULL, 0xc1f5e5788d3295faULL, 0x8d4cfb066e2a48f8ULL,
      0x63cd65d481d735bdULL}}};

constexpr int kBaseWidth = 7;
constexpr int kBaseWindows = 37;  // 37 * 7 = 259 bits: room for the last carry
constexpr int kBaseEntries = 64;  // digits -64..64
constexpr int kVarWidth = 5;
constexpr int kVarWindows = 52;  // 52 * 5 = 260 bits
constexpr int kVarEntries = 16;  // digits -16..16

struct BaseTable {
  AffinePoint p[kBaseWindows][kBaseEntries];  // p[i][j] = (j + 1) * 2^(7i) * G
};

void set_infinity(JacobianPoint *r) {
  r->x = kOneMont;
  r->y = kOneMont;
  r->z = U256{{0, 0, 0, 0}};
}

bool is_infinity_vartime(const JacobianPoint *a) {
  return (a->z.w[0] | a->z.w[1] | a->z.w[2] | a->z.w[3]) == 0;
}

void jacobian_cmov(JacobianPoint *r, const JacobianPoint *a, uint64_t mask) {
  u256_cmov(&r->x, &a->x, mask);
  u256_cmov(&r->y, &a->y, mask);
  u256_cmov(&r->z, &a->z, mask);
}

// The point formulas below leave their temporaries (secret during a
// scalar multiplication) in the stack frames under the multiplication's
// own. Rather than wiping them in every formula, thousands of times per
// multiplication, the secret multiplications end by overwriting that part
// of the stack once (crypto/secure_memory.h).

// r = a + b without special cases. Reports whether U1 == U2 and S1 == S2
// (all-ones masks): the points are equal or opposite, or one is infinity.
void add_raw(JacobianPoint *r, const JacobianPoint *a, const JacobianPoint *b,
             uint64_t *h_zero, uint64_t *r_zero) {
  U256 z1z1, z2z2, u1, u2, s1, s2, h, rr, hh, hhh, v, t;
  JacobianPoint out;
  fp_sqr(&z1z1, &a->z);
  fp_sqr(&z2z2, &b->z);
  fp_mul(&u1, &a->x, &z2z2);
  fp_mul(&u2, &b->x, &z1z1);
  fp_mul(&s1, &a->y, &b->z);
  fp_mul(&s1, &s1, &z2z2);
  fp_mul(&s2, &b->y, &a->z);
  fp_mul(&s2, &s2, &z1z1);
  fp_sub(&h, &u2, &u1);
  fp_sub(&rr, &s2, &s1);
  *h_zero = u256_is_zero_mask(&h);
  *r_zero = u256_is_zero_mask(&rr);
  fp_sqr(&hh, &h);
  fp_mul(&hhh, &h, &hh);
  fp_mul(&v, &u1, &hh);
  fp_sqr(&out.x, &rr);
  fp_sub(&out.x, &out.x, &hhh);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&t, &v, &out.x);
  fp_mul(&t, &t, &rr);
  fp_mul(&s1, &s1, &hhh);
  fp_sub(&out.y, &t, &s1);
  fp_mul(&out.z, &a->z, &b->z);
  fp_mul(&out.z, &out.z, &h);
  *r = out;
}

// r = a + b for an affine b (Z = 1), without special cases.
void add_mixed_raw(JacobianPoint *r, const JacobianPoint *a,
                   const AffinePoint *b, uint64_t *h_zero, uint64_t *r_zero) {
  U256 z1z1, u2, s2, h, rr, hh, hhh, v, t;
  JacobianPoint out;
  fp_sqr(&z1z1, &a->z);
  fp_mul(&u2, &b->x, &z1z1);
  fp_mul(&s2, &b->y, &a->z);
  fp_mul(&s2, &s2, &z1z1);
  fp_sub(&h, &u2, &a->x);
  fp_sub(&rr, &s2, &a->y);
  *h_zero = u256_is_zero_mask(&h);
  *r_zero = u256_is_zero_mask(&rr);
  fp_sqr(&hh, &h);
  fp_mul(&hhh, &h, &hh);
  fp_mul(&v, &a->x, &hh);
  fp_sqr(&out.x, &rr);
  fp_sub(&out.x, &out.x, &hhh);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&t, &v, &out.x);
  fp_mul(&t, &t, &rr);
  fp_mul(&u2, &a->y, &hhh);
  fp_sub(&out.y, &t, &u2);
  fp_mul(&out.z, &a->z, &h);
  *r = out;
}

// acc += t in constant time; t_zero (mask) says t stands for infinity.
void add_mixed_ct(JacobianPoint *acc, const AffinePoint *t, uint64_t t_zero) {
  JacobianPoint sum;
  uint64_t h_zero, r_zero;
  add_mixed_raw(&sum, acc, t, &h_zero, &r_zero);
  const JacobianPoint tj = {t->x, t->y, kOneMont};
  jacobian_cmov(&sum, &tj, u256_is_zero_mask(&acc->z));
  jacobian_cmov(&sum, acc, t_zero);
  *acc = sum;
}

// acc += t in constant time. With `complete`, equal points are handled too
// (one extra doubling).
void add_ct(JacobianPoint *acc, const JacobianPoint *t, uint64_t t_zero,
            bool complete) {
  JacobianPoint sum;
  uint64_t h_zero, r_zero;
  add_raw(&sum, acc, t, &h_zero, &r_zero);
  const uint64_t acc_inf = u256_is_zero_mask(&acc->z);
  if (complete) {
    JacobianPoint dbl;
    point_double(&dbl, t);
    jacobian_cmov(&sum, &dbl, h_zero & r_zero & ~acc_inf & ~t_zero);
  }
  jacobian_cmov(&sum, t, acc_inf);
  jacobian_cmov(&sum, acc, t_zero);
  *acc = sum;
}

void add_vartime(JacobianPoint *r, const JacobianPoint *a,
                 const JacobianPoint *b) {
  if (is_infinity_vartime(a)) {
    *r = *b;
    return;
  }
  if (is_infinity_vartime(b)) {
    *r = *a;
    return;
  }
  JacobianPoint sum;
  uint64_t h_zero, r_zero;
  add_raw(&sum, a, b, &h_zero, &r_zero);
  if (h_zero) {
    if (r_zero) {
      point_double(r, a);
    } else {
      set_infinity(r);
    }
    return;
  }
  *r = sum;
}

void add_mixed_vartime(JacobianPoint *r, const JacobianPoint *a,
                       const AffinePoint *b) {
  if (is_infinity_vartime(a)) {
    *r = JacobianPoint{b->x, b->y, kOneMont};
    return;
  }
  JacobianPoint sum;
  uint64_t h_zero, r_zero;
  add_mixed_raw(&sum, a, b, &h_zero, &r_zero);
  if (h_zero) {
    if (r_zero) {
      point_double(r, a);
    } else {
      set_infinity(r);
    }
    return;
  }
  *r = sum;
}

// Converts n finite Jacobian points with one inversion.
void batch_to_affine(AffinePoint *out, const JacobianPoint *in, int n) {
  U256 prefix[kBaseEntries];
  prefix[0] = in[0].z;
  for (int i = 1; i < n; ++i) fp_mul(&prefix[i], &prefix[i - 1], &in[i].z);
  U256 inv;
  fp_inv(&inv, &prefix[n - 1]);
  for (int i = n - 1; i >= 0; --i) {
    U256 zinv, zinv2;
    if (i > 0) {
      fp_mul(&zinv, &inv, &prefix[i - 1]);
      fp_mul(&inv, &inv, &in[i].z);
    } else {
      zinv = inv;
    }
    fp_sqr(&zinv2, &zinv);
    fp_mul(&out[i].x, &in[i].x, &zinv2);
    fp_mul(&zinv2, &zinv2, &zinv);
    fp_mul(&out[i].y, &in[i].y, &zinv2);
  }
}

void build_base_table(BaseTable *t) {
  AffinePoint base = kGMont;
  for (int w = 0; w < kBaseWindows; ++w) {
    JacobianPoint jac[kBaseEntries];
    jac[0] = JacobianPoint{base.x, base.y, kOneMont};
    point_double(&jac[1], &jac[0]);
    for (int j = 2; j < kBaseEntries; ++j) {
      uint64_t h_zero, r_zero;
      add_mixed_raw(&jac[j], &jac[j - 1], &base, &h_zero, &r_zero);
    }
    batch_to_affine(t->p[w], jac, kBaseEntries);
    JacobianPoint next;
    point_double(&next, &jac[kBaseEntries - 1]);  // 128 * base
    point_to_affine(&base, &next);
  }
}

const BaseTable &base_table() {
  static BaseTable table;
  static const bool built = (build_base_table(&table), true);
  (void)built;
  return table;
}

// `width` bits of k starting at bit `pos` (which may be -1, read as a zero
// bit); bits above 255 read as zero. Positions are public.
uint64_t window_bits(const U256 *k, int pos, int width) {
  if (pos < 0) return window_bits(k, 0, width - 1) << 1;
  const int limb = pos / 64, off = pos % 64;
  if (limb >= 4) return 0;
  uint64_t v = k->w[limb] >> off;
  if (off + width > 64 && limb + 1 < 4) v |= k->w[limb + 1] << (64 - off);
  return v & ((uint64_t{1} << width) - 1);
}

// Signed digit of the window starting at bit `pos`: magnitude and a sign
// mask (all-ones for negative), without branches.
void booth_digit(const U256 *k, int pos, int width, uint64_t *mag,
                 uint64_t *neg) {
  const uint64_t v = window_bits(k, pos - 1, width + 1);
  const uint64_t val = (v >> 1) + (v & 1);
  const uint64_t top = (v >> width) & 1;
  const uint64_t s = 0 - top;
  *mag = (((uint64_t{1} << width) - val) & s) | (val & ~s);
  *neg = s;
}

}  // namespace

namespace {

void affine_lookup_portable(AffinePoint *out, const AffinePoint *table,
                            size_t count, uint64_t index) {
  AffinePoint r = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
  for (size_t i = 0; i < count; ++i) {
    const uint64_t m = ct_eq_mask(i, index);
    for (int j = 0; j < 4; ++j) {
      r.x.w[j] |= table[i].x.w[j] & m;
      r.y.w[j] |= table[i].y.w[j] & m;
    }
  }
  *out = r;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The base-point scan reads 4 KiB per window; with AVX2 an entry is two
// 32-byte loads masked by one vector compare, against sixteen scalar loads
// and masks. The compare result is a lane mask, never a branch or an index.
__attribute__((target("avx2"))) void affine_lookup_avx2(
    AffinePoint *out, const AffinePoint *table, size_t count, uint64_t index) {
  const __m256i want = _mm256_set1_epi64x(static_cast<long long>(index));
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i pos = _mm256_setzero_si256();
  __m256i x = _mm256_setzero_si256(), y = _mm256_setzero_si256();
  for (size_t i = 0; i < count; ++i) {
    const __m256i m = _mm256_cmpeq_epi64(pos, want);
    pos = _mm256_add_epi64(pos, one);
    const __m256i *e = reinterpret_cast<const __m256i *>(&table[i]);
    x = _mm256_or_si256(x, _mm256_and_si256(_mm256_loadu_si256(e), m));
    y = _mm256_or_si256(y, _mm256_and_si256(_mm256_loadu_si256(e + 1), m));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(&out->x), x);
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(&out->y), y);
}

bool avx2_supported() { return is_avx2_capable(); }
#endif

#if defined(__aarch64__)
// Advanced SIMD is part of every 64-bit Arm processor. An entry is read as
// 16-byte vectors and merged by a bitwise select (BSL) under the lane mask
// of one vector compare: a quarter of the scalar loads, and no extra
// AND/ORR per limb. The mask is data, never a branch or an index.
template <class Point>
void lookup_neon(Point *out, const Point *table, size_t count, uint64_t index) {
  static_assert(sizeof(Point) % sizeof(uint64x2_t) == 0);
  constexpr size_t kVectors = sizeof(Point) / sizeof(uint64x2_t);
  const uint64x2_t want = vdupq_n_u64(index), one = vdupq_n_u64(1);
  uint64x2_t pos = vdupq_n_u64(0);
  uint64x2_t acc[kVectors];
  for (auto &a : acc) a = pos;
  for (size_t i = 0; i < count; ++i) {
    const uint64x2_t m = vceqq_u64(pos, want);
    pos = vaddq_u64(pos, one);
    const auto *entry = reinterpret_cast<const uint64_t *>(&table[i]);
    for (size_t v = 0; v < kVectors; ++v) acc[v] = vbslq_u64(m, vld1q_u64(entry + 2 * v), acc[v]);
  }
  auto *dst = reinterpret_cast<uint64_t *>(out);
  for (size_t v = 0; v < kVectors; ++v) vst1q_u64(dst + 2 * v, acc[v]);
}

void affine_lookup_neon(AffinePoint *out, const AffinePoint *table, size_t count,
                        uint64_t index) {
  lookup_neon(out, table, count, index);
}

void jacobian_lookup_neon(JacobianPoint *out, const JacobianPoint *table, size_t count,
                          uint64_t index) {
  lookup_neon(out, table, count, index);
}
#endif

bool always() { return true; }

const ScanImpl kScanPortable = {"portable", always, affine_lookup_portable};
#if defined(__x86_64__) && defined(__GNUC__)
const ScanImpl kScanAvx2 = {"x86-avx2", avx2_supported, affine_lookup_avx2};
#elif defined(__aarch64__)
const ScanImpl kScanNeon = {"arm64-neon", always, affine_lookup_neon};
#endif

const ScanImpl *const kScanImpls[] = {
#if defined(__x86_64__) && defined(__GNUC__)
    &kScanAvx2,
#elif defined(__aarch64__)
    &kScanNeon,
#endif
    &kScanPortable,
};

}  // namespace

// One call through a pointer per 4 KiB scan.
constinit Dispatch<ScanImpl> scan_dispatch{kScanImpls};

void affine_lookup_ct(AffinePoint *out, const AffinePoint *table, size_t count,
                      uint64_t index) {
  scan_dispatch.current()->affine_lookup(out, table, count, index);
}

void jacobian_lookup_ct(JacobianPoint *out, const JacobianPoint *table,
                        size_t count, uint64_t index) {
#if defined(__aarch64__)
  jacobian_lookup_neon(out, table, count, index);
#else
  JacobianPoint r = {{{0, 0, 0, 0}}, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}};
  for (size_t i = 0; i < count; ++i) {
    const uint64_t m = ct_eq_mask(i, index);
    for (int j = 0; j < 4; ++j) {
      r.x.w[j] |= table[i].x.w[j] & m;
      r.y.w[j] |= table[i].y.w[j] & m;
      r.z.w[j] |= table[i].z.w[j] & m;
    }
  }
  *out = r;
#endif
}

void affine_from_bytes(AffinePoint *r, const unsigned char in[64]) {
  U256 x, y;
  u256_from_be(&x, in);
  u256_from_be(&y, in + 32);
  fp_to_mont(&r->x, &x);
  fp_to_mont(&r->y, &y);
}

void affine_to_bytes(unsigned char out[64], const AffinePoint *a) {
  U256 x, y;
  fp_from_mont(&x, &a->x);
  fp_from_mont(&y, &a->y);
  u256_to_be(out, &x);
  u256_to_be(out + 32, &y);
}

bool point_on_curve(const AffinePoint *a) {
  U256 lhs, rhs, t;
  fp_sqr(&lhs, &a->y);
  fp_sqr(&rhs, &a->x);
  fp_sub(&rhs, &rhs, &kOneMont);
  fp_sub(&rhs, &rhs, &kOneMont);
  fp_sub(&rhs, &rhs, &kOneMont);  // x^2 + a, a = -3
  fp_mul(&rhs, &rhs, &a->x);
  fp_add(&rhs, &rhs, &kBMont);
  fp_sub(&t, &lhs, &rhs);
  return (u256_is_zero_mask(&t) & 1) != 0;
}

// 2a with a = -3 (3M + 5S). The point at infinity stays at Z = 0.
void point_double(JacobianPoint *r, const JacobianPoint *a) {
  U256 delta, gamma, beta, alpha, t1, t2;
  fp_sqr(&delta, &a->z);
  fp_sqr(&gamma, &a->y);
  fp_mul(&beta, &a->x, &gamma);
  fp_sub(&t1, &a->x, &delta);
  fp_add(&t2, &a->x, &delta);
  fp_mul(&alpha, &t1, &t2);
  fp_add(&t1, &alpha, &alpha);
  fp_add(&alpha, &t1, &alpha);
  fp_add(&t1, &a->y, &a->z);
  fp_sqr(&t1, &t1);
  fp_sub(&t1, &t1, &gamma);
  fp_sub(&r->z, &t1, &delta);
  fp_add(&beta, &beta, &beta);
  fp_add(&beta, &beta, &beta);  // 4 beta
  fp_add(&t2, &beta, &beta);    // 8 beta
  fp_sqr(&t1, &alpha);
  fp_sub(&r->x, &t1, &t2);
  fp_sub(&t1, &beta, &r->x);
  fp_mul(&t1, &t1, &alpha);
  fp_sqr(&gamma, &gamma);
  fp_add(&gamma, &gamma, &gamma);
  fp_add(&gamma, &gamma, &gamma);
  fp_add(&gamma, &gamma, &gamma);  // 8 gamma^2
  fp_sub(&r->y, &t1, &gamma);
}

// Z = 0 gives (0, 0) without a branch, since the inverse of 0 is 0.
void point_to_affine(AffinePoint *r, const JacobianPoint *a) {
  U256 zinv, zinv2;
  fp_inv(&zinv, &a->z);
  fp_sqr(&zinv2, &zinv);
  fp_mul(&r->x, &a->x, &zinv2);
  fp_mul(&zinv2, &zinv2, &zinv);
  fp_mul(&r->y, &a->y, &zinv2);
  wipe_all(zinv, zinv2);
}

void point_mul_base_jacobian(JacobianPoint *r, const U256 *k_in) {
  const BaseTable &tab = base_table();
  U256 k;
  ord_reduce(&k, k_in);
  JacobianPoint acc;
  set_infinity(&acc);
  AffinePoint t;
  // Low windows first: the partial sum stays below the next window's
  // multiple, so no addition meets equal points.
  for (int i = 0; i < kBaseWindows; ++i) {
    uint64_t mag, neg;
    booth_digit(&k, kBaseWidth * i, kBaseWidth, &mag, &neg);
    affine_lookup_ct(&t, tab.p[i], kBaseEntries, mag - 1);
    U256 ny;
    fp_neg(&ny, &t.y);
    u256_cmov(&t.y, &ny, neg);
    add_mixed_ct(&acc, &t, ct_is_zero_mask(mag));
    wipe_all(ny, mag, neg);
  }
  *r = acc;
  secure_wipe(&k, sizeof k);
  secure_wipe(&acc, sizeof acc);
  secure_wipe(&t, sizeof t);
  scrub_stack_below(kMaxStackScrub);
}

void point_mul_base(AffinePoint *r, const U256 *k) {
  JacobianPoint j;
  point_mul_base_jacobian(&j, k);
  point_to_affine(r, &j);
  secure_wipe(&j, sizeof j);
}

void point_mul_jacobian(JacobianPoint *r, const AffinePoint *q, const U256 *k_in) {
  U256 k;
  ord_reduce(&k, k_in);
  JacobianPoint tab[kVarEntries];  // (j + 1) * Q
  tab[0] = JacobianPoint{q->x, q->y, kOneMont};
  point_double(&tab[1], &tab[0]);
  for (int j = 2; j < kVarEntries; ++j) {
    uint64_t h_zero, r_zero;
    add_mixed_raw(&tab[j], &tab[j - 1], q, &h_zero, &r_zero);
  }
  JacobianPoint acc, t;
  set_infinity(&acc);
  for (int i = kVarWindows - 1; i >= 0; --i) {
    if (i != kVarWindows - 1) {
      for (int d = 0; d < kVarWidth; ++d) point_double(&acc, &acc);
    }
    uint64_t mag, neg;
    booth_digit(&k, kVarWidth * i, kVarWidth, &mag, &neg);
    jacobian_lookup_ct(&t, tab, kVarEntries, mag - 1);
    U256 ny;
    fp_neg(&ny, &t.y);
    u256_cmov(&t.y, &ny, neg);
    // Only the last addition can meet equal points (k close to n).
    add_ct(&acc, &t, ct_is_zero_mask(mag), i == 0);
    wipe_all(ny, mag, neg);
  }
  // Q = (0, 0) stands for infinity: so is the product.
  const uint64_t q_inf = u256_is_zero_mask(&q->x) & u256_is_zero_mask(&q->y);
  const U256 zero = {{0, 0, 0, 0}};
  u256_cmov(&acc.z, &zero, q_inf);
  *r = acc;
  secure_wipe(&k, sizeof k);
  secure_wipe(&acc, sizeof acc);
  secure_wipe(&t, sizeof t);
  secure_wipe(tab, sizeof tab);
  scrub_stack_below(kMaxStackScrub);
}

void point_mul(AffinePoint *r, const AffinePoint *q, const U256 *k) {
  JacobianPoint j;
  point_mul_jacobian(&j, q, k);
  point_to_affine(r, &j);
  secure_wipe(&j, sizeof j);
}

// One inversion of Z1 * Z2 serves both points (Montgomery's trick); a point
// at infinity makes both results (0, 0).
void points_to_affine2(AffinePoint *r1, const JacobianPoint *a1,
                       AffinePoint *r2, const JacobianPoint *a2) {
  U256 both, inv, zinv, zinv2;
  fp_mul(&both, &a1->z, &a2->z);
  fp_inv(&inv, &both);
  fp_mul(&zinv, &inv, &a2->z);
  fp_sqr(&zinv2, &zinv);
  fp_mul(&r1->x, &a1->x, &zinv2);
  fp_mul(&zinv2, &zinv2, &zinv);
  fp_mul(&r1->y, &a1->y, &zinv2);
  fp_mul(&zinv, &inv, &a1->z);
  fp_sqr(&zinv2, &zinv);
  fp_mul(&r2->x, &a2->x, &zinv2);
  fp_mul(&zinv2, &zinv2, &zinv);
  fp_mul(&r2->y, &a2->y, &zinv2);
  secure_wipe(&both, sizeof both);
  secure_wipe(&inv, sizeof inv);
  secure_wipe(&zinv, sizeof zinv);
  secure_wipe(&zinv2, sizeof zinv2);
}

void point_mul_double_vartime(JacobianPoint *r, const U256 *a_in,
                              const AffinePoint *q, const U256 *b_in) {
  const BaseTable &tab = base_table();
  U256 a, b;
  ord_reduce(&a, a_in);
  ord_reduce(&b, b_in);
  JacobianPoint acc;
  set_infinity(&acc);
  for (int i = 0; i < kBaseWindows; ++i) {
    uint64_t mag, neg;
    booth_digit(&a, kBaseWidth * i, kBaseWidth, &mag, &neg);
    if (mag == 0) continue;
    AffinePoint t = tab.p[i][mag - 1];
    if (neg) fp_neg(&t.y, &t.y);
    add_mixed_vartime(&acc, &acc, &t);
  }
  const bool q_inf = (q->x.w[0] | q->x.w[1] | q->x.w[2] | q->x.w[3] |
                      q->y.w[0] | q->y.w[1] | q->y.w[2] | q->y.w[3]) == 0;
  if (q_inf || (b.w[0] | b.w[1] | b.w[2] | b.w[3]) == 0) {
    *r = acc;
    return;
  }
  // Width-5 non-adjacent form of b: odd digits -15..15.
  int8_t digits[258];
  std::memset(digits, 0, sizeof digits);
  {
    uint64_t v[5] = {b.w[0], b.w[1], b.w[2], b.w[3], 0};
    int pos = 0;
    while ((v[0] | v[1] | v[2] | v[3] | v[4]) != 0) {
      if (v[0] & 1) {
        int d = static_cast<int>(v[0] & 31);
        if (d >= 16) d -= 32;
        digits[pos] = static_cast<int8_t>(d);
        // v -= d
        if (d > 0) {
          uint64_t borrow = static_cast<uint64_t>(d);
          for (int i = 0; i < 5 && borrow; ++i) {
            const uint64_t old = v[i];
            v[i] -= borrow;
            borrow = v[i] > old ? 1 : 0;
          }
        } else {
          uint64_t carry = static_cast<uint64_t>(-d);
          for (int i = 0; i < 5 && carry; ++i) {
            v[i] += carry;
            carry = v[i] < carry ? 1 : 0;
          }
        }
      }
      for (int i = 0; i < 4; ++i) v[i] = (v[i] >> 1) | (v[i + 1] << 63);
      v[4] >>= 1;
      ++pos;
    }
  }
  JacobianPoint odd[8];  // Q, 3Q, ..., 15Q
  odd[0] = JacobianPoint{q->x, q->y, kOneMont};
  JacobianPoint twice;
  point_double(&twice, &odd[0]);
  for (int i = 1; i < 8; ++i) add_vartime(&odd[i], &odd[i - 1], &twice);
  JacobianPoint sum;
  set_infinity(&sum);
  int top = 257;
  while (top >= 0 && digits[top] == 0) --top;
  for (int i = top; i >= 0; --i) {
    point_double(&sum, &sum);
    const int d = digits[i];
    if (d > 0) {
      add_vartime(&sum, &sum, &odd[(d - 1) / 2]);
    } else if (d < 0) {
      JacobianPoint t = odd[(-d - 1) / 2];
      fp_neg(&t.y, &t.y);
      add_vartime(&sum, &sum, &t);
    }
  }
  add_vartime(r, &acc, &sum);
}

}  // namespace vn::crypto::sm2
