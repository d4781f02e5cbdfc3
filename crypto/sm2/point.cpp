// Points of the SM2 curve y^2 = x^3 - 3x + b in Jacobian coordinates over
// the Montgomery field, and the scalar multiplications.
//
// k*G adds one precomputed affine multiple per signed 7-bit window of k
// (base_tables.h: one table of 64 entries per window, so no doublings).
// Each lookup reads the whole table. k*Q uses signed 5-bit windows over a
// 16-entry table built per call, with the same full-table lookups. Both add
// with masked selections, so no branch depends on the scalar.
// Verification's a*G + b*Q is public and runs in variable time: one chain
// of doublings for both scalars, in non-adjacent form.
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "crypto/cpu_features.h"
#include "crypto/sm2/base_tables.h"
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

namespace {

constexpr U256 kOneMont = {{0x0000000000000001ULL, 0x00000000ffffffffULL,
                            0x0000000000000000ULL, 0x0000000100000000ULL}};
constexpr U256 kBMont = {{0x90d230632bc0dd42ULL, 0x71cf379ae9b537abULL,
                          0x527981505ea51c3cULL, 0x240fe188ba20e2c8ULL}};
// A formula written on the variant F runs whole on it: the variant in use
// is looked up once per formula, not once per multiplication.
template <class F>
[[gnu::always_inline]] inline void mul_f(U256 *r, const U256 *a, const U256 *b) {
  F::mul_p(r->w, a->w, b->w);
}
template <class F>
[[gnu::always_inline]] inline void sqr_f(U256 *r, const U256 *a) {
  F::sqr_p(r->w, a->w);
}

constexpr int kVarWidth = 5;
constexpr int kVarWindows = 52;  // 52 * 5 = 260 bits
constexpr int kVarEntries = 16;  // digits -16..16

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

// r = a + b for an affine b (Z = 1), without special cases. The masks are
// left out when their pointers are null.
template <class F>
[[gnu::always_inline]] inline void add_mixed_in(JacobianPoint *r, const JacobianPoint *a,
                                                const AffinePoint *b, uint64_t *h_zero,
                                                uint64_t *r_zero) {
  U256 z1z1, u2, s2, h, rr, hh, hhh, v, t;
  JacobianPoint out;
  sqr_f<F>(&z1z1, &a->z);
  mul_f<F>(&u2, &b->x, &z1z1);
  mul_f<F>(&s2, &b->y, &a->z);
  mul_f<F>(&s2, &s2, &z1z1);
  fp_sub(&h, &u2, &a->x);
  fp_sub(&rr, &s2, &a->y);
  if (h_zero != nullptr) *h_zero = u256_is_zero_mask(&h);
  if (r_zero != nullptr) *r_zero = u256_is_zero_mask(&rr);
  sqr_f<F>(&hh, &h);
  mul_f<F>(&hhh, &h, &hh);
  mul_f<F>(&v, &a->x, &hh);
  sqr_f<F>(&out.x, &rr);
  fp_sub(&out.x, &out.x, &hhh);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&out.x, &out.x, &v);
  fp_sub(&t, &v, &out.x);
  mul_f<F>(&t, &t, &rr);
  mul_f<F>(&u2, &a->y, &hhh);
  fp_sub(&out.y, &t, &u2);
  mul_f<F>(&out.z, &a->z, &h);
  *r = out;
}

void add_mixed_raw(JacobianPoint *r, const JacobianPoint *a, const AffinePoint *b,
                   uint64_t *h_zero, uint64_t *r_zero) {
  with_field([&](auto f) { add_mixed_in<decltype(f)>(r, a, b, h_zero, r_zero); });
}

}  // namespace

// One inversion for all (Montgomery's trick): the additions that use the
// points are then mixed ones. The products of the first Z's wait in the
// x coordinates of the results until each is replaced.
void points_to_affine_vartime(AffinePoint *r, const JacobianPoint *a, int n) {
  const auto at = [&](int i) -> U256 & { return r[i].x; };
  at(0) = a[0].z;
  for (int i = 1; i < n; ++i) fp_mul(&at(i), &at(i - 1), &a[i].z);
  U256 inv;
  fp_inv_vartime(&inv, &at(n - 1));
  for (int i = n - 1; i >= 0; --i) {
    U256 zinv, zinv2;
    if (i > 0) {
      fp_mul(&zinv, &inv, &at(i - 1));
      fp_mul(&inv, &inv, &a[i].z);
    } else {
      zinv = inv;
    }
    fp_sqr(&zinv2, &zinv);
    fp_mul(&r[i].x, &a[i].x, &zinv2);
    fp_mul(&zinv2, &zinv2, &zinv);
    fp_mul(&r[i].y, &a[i].y, &zinv2);
  }
}

// The doubling formula, defined further down (the constant-time addition
// below inlines it).
template <class F>
inline void double_in(JacobianPoint *r, const JacobianPoint *a);

namespace {

// G and every multiple in the tables are public: variable time is fine.
void build_base_tables(BaseTables *t) {
  static constexpr unsigned char kG[64] = {
      0x32, 0xc4, 0xae, 0x2c, 0x1f, 0x19, 0x81, 0x19, 0x5f, 0x99, 0x04, 0x46, 0x6a,
      0x39, 0xc9, 0x94, 0x8f, 0xe3, 0x0b, 0xbf, 0xf2, 0x66, 0x0b, 0xe1, 0x71, 0x5a,
      0x45, 0x89, 0x33, 0x4c, 0x74, 0xc7, 0xbc, 0x37, 0x36, 0xa2, 0xf4, 0xf6, 0x77,
      0x9c, 0x59, 0xbd, 0xce, 0xe3, 0x6b, 0x69, 0x21, 0x53, 0xd0, 0xa9, 0x87, 0x7c,
      0xc6, 0x2a, 0x47, 0x40, 0x02, 0xdf, 0x32, 0xe5, 0x21, 0x39, 0xf0, 0xa0};
  AffinePoint g;
  affine_from_bytes(&g, kG);
  uint64_t h_zero, r_zero;
  AffinePoint base = g;
  for (int w = 0; w < kBaseWindows; ++w) {
    JacobianPoint jac[kBaseEntries];
    jac[0] = JacobianPoint{base.x, base.y, kOneMont};
    point_double(&jac[1], &jac[0]);
    for (int j = 2; j < kBaseEntries; ++j) add_mixed_raw(&jac[j], &jac[j - 1], &base, &h_zero, &r_zero);
    points_to_affine_vartime(t->window[w], jac, kBaseEntries);
    JacobianPoint next;
    point_double(&next, &jac[kBaseEntries - 1]);  // 128 * base
    points_to_affine_vartime(&base, &next, 1);
  }
  JacobianPoint two_g_j;
  const JacobianPoint g_j = {g.x, g.y, kOneMont};
  point_double(&two_g_j, &g_j);
  AffinePoint two_g;
  points_to_affine_vartime(&two_g, &two_g_j, 1);
  // The odd multiples, a window's worth at a time: each is the one before
  // plus 2G.
  JacobianPoint chunk[kBaseEntries];
  JacobianPoint last = g_j;
  for (int start = 0; start < kBaseOddEntries; start += kBaseEntries) {
    for (int j = 0; j < kBaseEntries; ++j) {
      if (start + j == 0) {
        chunk[0] = g_j;
      } else {
        add_mixed_raw(&chunk[j], j == 0 ? &last : &chunk[j - 1], &two_g, &h_zero, &r_zero);
      }
    }
    last = chunk[kBaseEntries - 1];
    points_to_affine_vartime(t->odd + start, chunk, kBaseEntries);
  }
}

// *acc = t_zero ? *acc : acc at infinity ? t : *sum, for the point t with
// coordinates (tx, ty, tz), in one masked pass over the limbs. Inline:
// out-of-line selections cost a tenth of a multiplication.
[[gnu::always_inline]] inline void select_sum(JacobianPoint *acc, const JacobianPoint *sum,
                                              const U256 *tx, const U256 *ty, const U256 *tz,
                                              uint64_t t_zero) {
  const uint64_t z = acc->z.w[0] | acc->z.w[1] | acc->z.w[2] | acc->z.w[3];
  const uint64_t acc_inf = field::barrier(0 - ((~z & (z - 1)) >> 63));
  const uint64_t keep_acc = field::barrier(t_zero);
  const uint64_t take_t = acc_inf & ~keep_acc;
  const uint64_t take_sum = ~(keep_acc | take_t);
  const U256 *from_t[3] = {tx, ty, tz};
  const U256 *from_sum[3] = {&sum->x, &sum->y, &sum->z};
  U256 *to[3] = {&acc->x, &acc->y, &acc->z};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) {
      to[c]->w[i] = (from_sum[c]->w[i] & take_sum) | (from_t[c]->w[i] & take_t) |
                    (to[c]->w[i] & keep_acc);
    }
  }
}

// acc += t in constant time; t_zero (mask) says t stands for infinity.
// With `complete`, equal points are handled too (one extra doubling).
// The formulas run on the caller's field variant, the addition inlined.
template <class F>
[[gnu::always_inline]] inline void add_mixed_ct(JacobianPoint *acc, const AffinePoint *t,
                                                uint64_t t_zero, bool complete) {
  JacobianPoint sum;
  if (complete) {
    uint64_t h_zero, r_zero;
    add_mixed_in<F>(&sum, acc, t, &h_zero, &r_zero);
    const JacobianPoint tj = {t->x, t->y, kOneMont};
    JacobianPoint dbl;
    double_in<F>(&dbl, &tj);
    jacobian_cmov(&sum, &dbl, h_zero & r_zero & ~u256_is_zero_mask(&acc->z) & ~t_zero);
  } else {
    add_mixed_in<F>(&sum, acc, t, nullptr, nullptr);
  }
  select_sum(acc, &sum, &t->x, &t->y, &kOneMont, t_zero);
}

// y = -y where the mask is all-ones, inline.
[[gnu::always_inline]] inline void negate_y_if(U256 *y, uint64_t mask) {
  U256 ny;
  fp_neg(&ny, y);
  const uint64_t flip = field::barrier(mask);
  for (int j = 0; j < 4; ++j) y->w[j] = (y->w[j] & ~flip) | (ny.w[j] & flip);
}

}  // namespace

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

namespace {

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
// Advanced SIMD is part of every 64-bit Arm processor. An entry is read by
// multi-register loads and merged by bitwise selects (BSL) under the lane
// mask of one vector compare; the mask is data, never a branch or an index.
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

// The base-point scan (4 KiB per window of k*G): eight entries per loop
// turn, each one four-register load, one compare of the index (less the
// position of the turn's first or fifth entry) with a constant, and four
// inserts (BIT) under that mask. One block of assembly: compiled from intrinsics, the loop spent a
// third more instructions on register copies for BSL's operand order.
void affine_lookup_neon(AffinePoint *out, const AffinePoint *table, size_t count,
                        uint64_t index) {
  const uint64x2_t c0 = vdupq_n_u64(0), c1 = vdupq_n_u64(1);
  uint64x2_t rel = vdupq_n_u64(index);  // index - i
  uint64x2_t x0 = c0, x1 = c0, y0 = c0, y1 = c0;
  const auto *entry = reinterpret_cast<const uint64_t *>(table);
  if (size_t turns = count / 8) {
    const uint64x2_t c2 = vdupq_n_u64(2), c3 = vdupq_n_u64(3), four = vdupq_n_u64(4);
    uint64x2_t m0, m1;
// One entry in four registers: its compare and its four inserts.
#define VN_SCAN_ENTRY(cmp, mask, r0, r1, r2, r3)        \
  cmp                                                   \
  "bit %[x0].16b, " r0 ".16b, %[" mask "].16b\n\t"       \
  "bit %[x1].16b, " r1 ".16b, %[" mask "].16b\n\t"       \
  "bit %[y0].16b, " r2 ".16b, %[" mask "].16b\n\t"       \
  "bit %[y1].16b, " r3 ".16b, %[" mask "].16b\n\t"
#define VN_SCAN_CMP(mask, c) "cmeq %[" mask "].2d, %[rel].2d, %[" c "].2d\n\t"
#define VN_SCAN_LOAD4                                   \
  "ld1 {v16.2d-v19.2d}, [%[e]], #64\n\t"                \
  "ld1 {v20.2d-v23.2d}, [%[e]], #64\n\t"                \
  "ld1 {v24.2d-v27.2d}, [%[e]], #64\n\t"                \
  "ld1 {v28.2d-v31.2d}, [%[e]], #64\n\t"
// Four entries, then the position moves on by four.
#define VN_SCAN_FOUR                                                                    \
  VN_SCAN_LOAD4                                                                         \
  VN_SCAN_ENTRY("cmeq %[m0].2d, %[rel].2d, #0\n\t", "m0", "v16", "v17", "v18", "v19") \
  VN_SCAN_ENTRY(VN_SCAN_CMP("m1", "c1"), "m1", "v20", "v21", "v22", "v23")              \
  VN_SCAN_ENTRY(VN_SCAN_CMP("m0", "c2"), "m0", "v24", "v25", "v26", "v27")              \
  VN_SCAN_ENTRY(VN_SCAN_CMP("m1", "c3"), "m1", "v28", "v29", "v30", "v31")              \
  "sub %[rel].2d, %[rel].2d, %[four].2d\n\t"
    __asm__(
        "1:\n\t"
        VN_SCAN_FOUR
        VN_SCAN_FOUR
        "subs %[turns], %[turns], #1\n\t"
        "b.ne 1b\n\t"
        : [x0] "+w"(x0), [x1] "+w"(x1), [y0] "+w"(y0), [y1] "+w"(y1), [rel] "+w"(rel),
          [e] "+r"(entry), [turns] "+r"(turns), [m0] "=&w"(m0), [m1] "=&w"(m1)
        : [c1] "w"(c1), [c2] "w"(c2), [c3] "w"(c3), [four] "w"(four)
        : "cc", "memory", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24",
          "v25", "v26", "v27", "v28", "v29", "v30", "v31");
#undef VN_SCAN_FOUR
#undef VN_SCAN_LOAD4
#undef VN_SCAN_CMP
#undef VN_SCAN_ENTRY
  }
  auto merge = [&](uint64x2_t m, const uint64_t *e) {
    const uint64x2x4_t v = vld1q_u64_x4(e);
    x0 = vbslq_u64(m, v.val[0], x0);
    x1 = vbslq_u64(m, v.val[1], x1);
    y0 = vbslq_u64(m, v.val[2], y0);
    y1 = vbslq_u64(m, v.val[3], y1);
  };
  for (size_t i = count / 8 * 8; i < count; ++i, entry += 8) {
    merge(vceqq_u64(rel, c0), entry);
    rel = vsubq_u64(rel, c1);
  }
  const uint64x2x4_t r = {{x0, x1, y0, y1}};
  vst1q_u64_x4(reinterpret_cast<uint64_t *>(out), r);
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

// 3a, 4a and 8a modulo p, each one block on 64-bit Arm.
[[gnu::always_inline]] inline void fp_mul3(U256 *r, const U256 *a) { field::mul3_p(r->w, a->w); }
[[gnu::always_inline]] inline void fp_mul4(U256 *r, const U256 *a) { field::mul4_p(r->w, a->w); }
[[gnu::always_inline]] inline void fp_mul8(U256 *r, const U256 *a) { field::mul8_p(r->w, a->w); }

// 2a with a = -3 (3M + 5S). The point at infinity stays at Z = 0.
template <class F>
[[gnu::always_inline]] inline void double_in(JacobianPoint *r, const JacobianPoint *a) {
  U256 delta, gamma, beta, alpha, t1, t2;
  sqr_f<F>(&delta, &a->z);
  sqr_f<F>(&gamma, &a->y);
  mul_f<F>(&beta, &a->x, &gamma);
  fp_sub(&t1, &a->x, &delta);
  fp_add(&t2, &a->x, &delta);
  mul_f<F>(&t1, &t1, &t2);
  fp_mul3(&alpha, &t1);
  fp_add(&t1, &a->y, &a->z);
  sqr_f<F>(&t1, &t1);
  fp_sub(&t1, &t1, &gamma);
  fp_sub(&r->z, &t1, &delta);
  fp_mul4(&beta, &beta);
  fp_add(&t2, &beta, &beta);  // 8 beta
  sqr_f<F>(&t1, &alpha);
  fp_sub(&r->x, &t1, &t2);
  fp_sub(&t1, &beta, &r->x);
  mul_f<F>(&t1, &t1, &alpha);
  sqr_f<F>(&gamma, &gamma);
  fp_mul8(&gamma, &gamma);
  fp_sub(&r->y, &t1, &gamma);
}

void point_double(JacobianPoint *r, const JacobianPoint *a) {
  with_field([&](auto f) { double_in<decltype(f)>(r, a); });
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

namespace {

// The two secret multiplications run in frames of their own below the
// exported entry points, which then overwrite that stack (their own frame
// included: the last table point and the sum) once they return. Their
// frames and their callees' stay within kMulBaseStack and kMulStack.

// The loop runs whole on one field variant, with the addition formula
// inlined.
template <class F>
[[gnu::always_inline]] inline void mul_base_in(JacobianPoint *r, const U256 *k_in) {
  U256 k;
  ord_reduce(&k, k_in);
  // The lowest window's multiple is the first partial sum; a zero digit
  // leaves it at infinity.
  uint64_t mag, neg;
  booth_digit(&k, 0, kBaseWidth, &mag, &neg);
  AffinePoint t;
  const BaseTables &tables = base_tables();
  affine_lookup_ct(&t, tables.window[0], kBaseEntries, mag - 1);
  JacobianPoint acc = {t.x, t.y, kOneMont};
  fp_neg(&acc.y, &t.y);
  u256_cmov(&acc.y, &t.y, ~neg);
  JacobianPoint inf;
  set_infinity(&inf);
  jacobian_cmov(&acc, &inf, ct_is_zero_mask(mag));
  // Low windows first: the partial sum stays below the next window's
  // multiple, so no addition meets equal points.
  for (int i = 1; i < kBaseWindows; ++i) {
    booth_digit(&k, kBaseWidth * i, kBaseWidth, &mag, &neg);
    affine_lookup_ct(&t, tables.window[i], kBaseEntries, mag - 1);
    negate_y_if(&t.y, neg);
    JacobianPoint sum;
    add_mixed_in<F>(&sum, &acc, &t, nullptr, nullptr);
    select_sum(&acc, &sum, &t.x, &t.y, &kOneMont, ct_is_zero_mask(mag));
  }
  *r = acc;
}

[[gnu::noinline]] void mul_base_below(JacobianPoint *r, const U256 *k) {
  with_field([&](auto f) { mul_base_in<decltype(f)>(r, k); });
}

// tab[j] = (j + 1) * Q in affine form. Q is public, so the conversion may
// take the variable-time inversion. On the curve, none of the multiples is
// at infinity; for Q = (0, 0) the entries are meaningless and the caller
// discards the product.
[[gnu::noinline]] void multiples_table(AffinePoint tab[kVarEntries], const AffinePoint *q) {
  JacobianPoint jac[kVarEntries];
  jac[0] = JacobianPoint{q->x, q->y, kOneMont};
  point_double(&jac[1], &jac[0]);
  for (int j = 2; j < kVarEntries; ++j) {
    uint64_t h_zero, r_zero;
    add_mixed_raw(&jac[j], &jac[j - 1], q, &h_zero, &r_zero);
  }
  points_to_affine_vartime(tab, jac, kVarEntries);
}

// The loop runs whole on one field variant.
template <class F>
[[gnu::always_inline]] inline void mul_in(JacobianPoint *r, const AffinePoint *q,
                                          const U256 *k_in) {
  U256 k;
  ord_reduce(&k, k_in);
  AffinePoint tab[kVarEntries];
  multiples_table(tab, q);
  JacobianPoint acc;
  AffinePoint t;
  set_infinity(&acc);
  for (int i = kVarWindows - 1; i >= 0; --i) {
    if (i != kVarWindows - 1) {
      for (int d = 0; d < kVarWidth; ++d) double_in<F>(&acc, &acc);
    }
    uint64_t mag, neg;
    booth_digit(&k, kVarWidth * i, kVarWidth, &mag, &neg);
    affine_lookup_ct(&t, tab, kVarEntries, mag - 1);
    negate_y_if(&t.y, neg);
    // Only the last addition can meet equal points (k close to n).
    add_mixed_ct<F>(&acc, &t, ct_is_zero_mask(mag), i == 0);
  }
  // Q = (0, 0) stands for infinity: so is the product.
  const uint64_t q_inf = u256_is_zero_mask(&q->x) & u256_is_zero_mask(&q->y);
  const U256 zero = {{0, 0, 0, 0}};
  u256_cmov(&acc.z, &zero, q_inf);
  *r = acc;
}

[[gnu::noinline]] void mul_below(JacobianPoint *r, const AffinePoint *q, const U256 *k) {
  with_field([&](auto f) { mul_in<decltype(f)>(r, q, k); });
}

}  // namespace

void point_mul_base_jacobian(JacobianPoint *r, const U256 *k) {
  mul_base_below(r, k);
  scrub_stack_below(kMulBaseStack);
}

void point_mul_base(AffinePoint *r, const U256 *k) {
  JacobianPoint j;
  point_mul_base_jacobian(&j, k);
  point_to_affine(r, &j);
  secure_wipe(&j, sizeof j);
}

void point_mul_jacobian(JacobianPoint *r, const AffinePoint *q, const U256 *k) {
  mul_below(r, q, k);
  scrub_stack_below(kMulStack);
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

// Runs of zero bits are skipped a bit at a time and each digit takes its
// w bits at once.
int wnaf_vartime(int16_t digits[kWnafDigits], const U256 *a, int w) {
  uint64_t carry = 0;
  int len = 0;
  digits[kWnafDigits - 1] = 0;
  for (int bit = 0; bit < kWnafDigits - 1;) {
    if (window_bits(a, bit, 1) == carry) {
      digits[bit++] = 0;
      continue;
    }
    // Odd: the bit differs from the carry coming in.
    const int take = w < kWnafDigits - 1 - bit ? w : kWnafDigits - 1 - bit;
    int64_t d = static_cast<int64_t>(window_bits(a, bit, take) + carry);
    carry = (static_cast<uint64_t>(d) >> (w - 1)) & 1;
    d -= static_cast<int64_t>(carry << w);
    digits[bit] = static_cast<int16_t>(d);
    len = bit + 1;
    for (int i = 1; i < take; ++i) digits[bit + i] = 0;
    bit += take;
  }
  return len;
}

namespace {

constexpr int kQWnafWidth = 5;
constexpr int kQOddEntries = 1 << (kQWnafWidth - 2);  // Q, 3Q, ..., 15Q
static_assert(sizeof(KeyOddMultiples::odd) / sizeof(AffinePoint) == kQOddEntries);

bool is_origin(const AffinePoint *q) {
  return (q->x.w[0] | q->x.w[1] | q->x.w[2] | q->x.w[3] |
          q->y.w[0] | q->y.w[1] | q->y.w[2] | q->y.w[3]) == 0;
}

}  // namespace

// Q is on the curve, of prime order n: none of Q, 3Q, ..., 15Q is at
// infinity, and no two of them nor 2Q are equal or opposite.
//
// Each odd multiple is the one before plus 2Q = (X, Y, Z). On the curve's
// isomorphic image under (x, y) -> (x Z^2, y Z^3), 2Q is the affine point
// (X, Y), so each of those sums is a mixed addition (whose formula does not
// involve the curve's a) instead of a full one; a sum (X', Y', Z') there is
// the point (X', Y', Z' Z) here.
void key_odd_multiples(KeyOddMultiples *t, const AffinePoint *q) {
  t->odd[0] = *q;
  if (is_origin(q)) return;
  JacobianPoint twice;
  const JacobianPoint q_jacobian = {q->x, q->y, kOneMont};
  point_double(&twice, &q_jacobian);
  const AffinePoint twice_image = {twice.x, twice.y};
  U256 z2, z3;
  fp_sqr(&z2, &twice.z);
  fp_mul(&z3, &z2, &twice.z);
  JacobianPoint odd_j[kQOddEntries];
  odd_j[0].z = kOneMont;
  fp_mul(&odd_j[0].x, &q->x, &z2);
  fp_mul(&odd_j[0].y, &q->y, &z3);
  for (int i = 1; i < kQOddEntries; ++i) {
    add_mixed_raw(&odd_j[i], &odd_j[i - 1], &twice_image, nullptr, nullptr);
  }
  for (int i = 1; i < kQOddEntries; ++i) fp_mul(&odd_j[i].z, &odd_j[i].z, &twice.z);
  points_to_affine_vartime(t->odd + 1, odd_j + 1, kQOddEntries - 1);
}

void point_mul_double_vartime(JacobianPoint *r, const U256 *a, const AffinePoint *q,
                              const U256 *b) {
  KeyOddMultiples t;
  key_odd_multiples(&t, q);
  point_mul_double_vartime(r, a, &t, b);
}

// One chain of doublings serves both scalars; the digits of a pick odd
// multiples of G from the static table, those of b from Q's.
void point_mul_double_vartime(JacobianPoint *r, const U256 *a_in,
                              const KeyOddMultiples *q, const U256 *b_in) {
  U256 a, b;
  ord_reduce(&a, a_in);
  ord_reduce(&b, b_in);
  int16_t da[kWnafDigits], db[kWnafDigits];
  const int la = wnaf_vartime(da, &a, kBaseOddWidth);
  const int lb = is_origin(&q->odd[0]) ? 0 : wnaf_vartime(db, &b, kQWnafWidth);
  // Both forms are zero up to kWnafDigits; Q = (0, 0) has no term.
  const WnafTerm terms[2] = {{db, q->odd}, {da, base_tables().odd}};
  point_sum_vartime(r, terms + (lb == 0), 2 - (lb == 0), la > lb ? la : lb);
}

namespace {

// The loop runs whole on one field variant, with both formulas inlined.
template <class F>
[[gnu::always_inline]] inline void sum_in(JacobianPoint *r, const WnafTerm *terms, int count,
                                          int len) {
  JacobianPoint sum = {};  // Z = 0: infinity
  for (int i = len - 1; i >= 0; --i) {
    if (i != len - 1) double_in<F>(&sum, &sum);  // the first would double infinity
    for (int j = 0; j < count; ++j) {
      const int d = terms[j].digits[i];
      if (d == 0) continue;
      AffinePoint p = terms[j].odd[(d > 0 ? d : -d) / 2];
      if (d < 0) fp_neg(&p.y, &p.y);
      if (is_infinity_vartime(&sum)) {
        sum = JacobianPoint{p.x, p.y, kOneMont};
        continue;
      }
      JacobianPoint next;
      uint64_t h_zero, r_zero;
      add_mixed_in<F>(&next, &sum, &p, &h_zero, &r_zero);
      if (!h_zero) {
        sum = next;
      } else if (r_zero) {
        double_in<F>(&sum, &sum);
      } else {
        sum = JacobianPoint{};
      }
    }
  }
  *r = sum;
}

}  // namespace

// Sums of multiples of public points in one chain of doublings shared by
// all the terms: verification's s*G + t*Q as two terms or, for verifier
// objects, as eight 32-bit pieces of each scalar (verifier_tables.h).
void point_sum_vartime(JacobianPoint *r, const WnafTerm *terms, int count, int len) {
  with_field([&](auto f) { sum_in<decltype(f)>(r, terms, count, len); });
}

const BaseTables &base_tables() {
  static BaseTables tables;
  static const bool built = (build_base_tables(&tables), true);
  (void)built;
  return tables;
}

}  // namespace vn::crypto::sm2
