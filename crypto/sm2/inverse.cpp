// Inverses modulo p and modulo n by divsteps: Bernstein and Yang's
// extended binary GCD ("Fast constant-time gcd computation and modular
// inversion", 2019), on signed 62-bit limbs with 2x2 transition matrices.
//
// The GCD runs on f = m (the modulus) and g = x while d and e keep
// f = d * x and g = e * x (mod m). Each batch computes, from the low 64 bits
// of f and g alone, the matrix t of a batch of divsteps (scaled to 2^62),
// then applies t / 2^62 to f and g (exact) and to d and e (modulo m, made
// divisible by 2^62 with a multiple of m). When g reaches 0, f = +-1 and
// d = +-x^-1. Starting from e = c instead of 1 gives c / x: c = R^2 mod p
// turns a Montgomery input xR into R / x, the Montgomery form of x^-1,
// with no multiplication after the GCD.
//
// The constant-time form always runs 590 divsteps, 10 batches of 59, each
// step selecting by masks (by condition flags on 64-bit Arm); that count
// suffices for every input below any modulus under 2^256 with delta
// starting at 1/2 (the bound of the safegcd analysis for this variant).
// x = 0 leaves g = 0 and d = 0 throughout, so its inverse is 0. The
// variable-time form, for public inputs only, runs batches of 62 divsteps,
// skips runs of zero bits at once and stops when g is 0.
#include <cstdint>

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

namespace {

__extension__ typedef __int128 i128;

constexpr uint64_t kM62 = ~0ULL >> 2;

// sum of v[i] * 2^(62 i); limbs 0 to 3 below 2^62 once normalised, the
// top limb signed.
struct Signed62 {
  int64_t v[5];
};

// The transition matrix [u v; q r] of a batch, times 2^62 / 2^steps:
// 2^62 * (f', g') = (u f + v g, q f + r g).
struct Matrix {
  int64_t u, v, q, r;
};

struct Modulus {
  Signed62 m;
  uint64_t inv62;  // m^-1 mod 2^62
};

constexpr Signed62 to_signed62(const uint64_t w[4]) {
  return {{static_cast<int64_t>(w[0] & kM62),
           static_cast<int64_t>((w[0] >> 62 | w[1] << 2) & kM62),
           static_cast<int64_t>((w[1] >> 60 | w[2] << 4) & kM62),
           static_cast<int64_t>((w[2] >> 58 | w[3] << 6) & kM62),
           static_cast<int64_t>(w[3] >> 56)}};
}

// For limbs in [0, 2^62) and a value below 2^256.
void from_signed62(uint64_t w[4], const Signed62 &a) {
  const auto v = [&a](int i) { return static_cast<uint64_t>(a.v[i]); };
  w[0] = v(0) | v(1) << 62;
  w[1] = v(1) >> 2 | v(2) << 60;
  w[2] = v(2) >> 4 | v(3) << 58;
  w[3] = v(3) >> 6 | v(4) << 56;
}

// Newton's iteration doubles the correct low bits; an odd m is its own
// inverse modulo 8.
constexpr uint64_t inverse_mod_2_62(uint64_t m0) {
  uint64_t x = m0;
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  return x & kM62;
}

constexpr Modulus make_modulus(const uint64_t m[4]) {
  return {to_signed62(m), inverse_mod_2_62(m[0])};
}

constexpr Modulus kModP = make_modulus(field::kP);
constexpr Modulus kModN = make_modulus(field::kN);
constexpr Signed62 kOne = {{1, 0, 0, 0, 0}};
constexpr Signed62 kR2P = to_signed62(field::kR2P);

static_assert(static_cast<uint64_t>(field::kP[0] * kModP.inv62 & kM62) == 1);
static_assert(static_cast<uint64_t>(field::kN[0] * kModN.inv62 & kM62) == 1);

// 59 divsteps on the low bits of f and g, constant time; returns the new
// zeta = -(delta + 1/2). A divstep, for odd f:
//   delta > 0 and g odd:  (1 - delta, g, (g - f) / 2)
//   g odd otherwise:      (1 + delta, f, (g + f) / 2)
//   g even:               (1 + delta, f, g / 2)
// Here g first takes g - f or g + f (the sign of f by mask), f then takes
// the old g in the first case (f + (g - f)), and g is halved. The matrix
// rows follow f and g, and 59 steps leave it scaled by 2^62.
#if defined(__aarch64__)
// One divstep in 19 instructions: TST (g odd) and then CCMP (zeta < 0 when
// g is odd) set flags that choose by CSEL, CNEG and CINV, where masks take
// 27. After CCMP "lt" is the swap (g odd and delta > 0) and the carry is
// set exactly when g was odd: comparing with 0 borrows nothing, and the
// even case's flags are all clear. No branch and no memory access depends
// on the values.
//
// Every operation on a matrix row is linear (select, negate, add, double),
// so while the entries fit in 32 bits a row (a, b) can travel as the one
// word a + 2^32 b, and a step costs 14 instructions. Here the matrix starts
// at the identity: after step j |u| + |v| and |q| + |r| are at most 2^j,
// so the first 30 steps run packed, leaving entries in [-2^30, 2^30]; a
// sign extension of the low half and a shift of the rest take them apart
// and scale them by 8 for the last 29 steps.
//
// A step on f, g and the first entries of the rows (u and q, or the packed
// rows):
#define VN_DIVSTEP                         \
  "tst %[g], #1\n\t"                       \
  "ccmp %[zeta], #0, #0, ne\n\t"           \
  "csel %[x], %[f], xzr, cs\n\t"           \
  "csel %[y], %[u], xzr, cs\n\t"           \
  "cneg %[x], %[x], lt\n\t"                \
  "cneg %[y], %[y], lt\n\t"                \
  "csel %[f], %[g], %[f], lt\n\t"          \
  "csel %[u], %[q], %[u], lt\n\t"          \
  "cinv %[zeta], %[zeta], lt\n\t"          \
  "add %[g], %[g], %[x]\n\t"               \
  "add %[q], %[q], %[y]\n\t"               \
  "sub %[zeta], %[zeta], #1\n\t"           \
  "lsr %[g], %[g], #1\n\t"                 \
  "lsl %[u], %[u], #1\n\t"
// The same step's second entries, v and r, on the flags it left.
#define VN_DIVSTEP_SECOND                  \
  "csel %[z], %[v], xzr, cs\n\t"           \
  "cneg %[z], %[z], lt\n\t"                \
  "csel %[v], %[r], %[v], lt\n\t"          \
  "add %[r], %[r], %[z]\n\t"               \
  "lsl %[v], %[v], #1\n\t"

int64_t divsteps_59(int64_t zeta, uint64_t f0, uint64_t g0, Matrix *t) {
  uint64_t u = 1, v, q = 1ULL << 32, r, f = f0, g = g0, x, y, z, n = 6;
  __asm__(
      // 6 times five packed steps.
      "1:\n\t" VN_DIVSTEP VN_DIVSTEP VN_DIVSTEP VN_DIVSTEP VN_DIVSTEP
      "subs %[n], %[n], #1\n\t"
      "b.ne 1b\n\t"
      // Unpacking: 8 v = (word - u) / 2^29 with u the low half, signed.
      "sub %[v], %[u], %w[u], sxtw\n\t"
      "asr %[v], %[v], #29\n\t"
      "sbfiz %[u], %[u], #3, #32\n\t"
      "sub %[r], %[q], %w[q], sxtw\n\t"
      "asr %[r], %[r], #29\n\t"
      "sbfiz %[q], %[q], #3, #32\n\t"
      // 7 times four full steps, then the 59th.
      "mov %[n], #7\n\t"
      "2:\n\t" VN_DIVSTEP VN_DIVSTEP_SECOND VN_DIVSTEP VN_DIVSTEP_SECOND
      VN_DIVSTEP VN_DIVSTEP_SECOND VN_DIVSTEP VN_DIVSTEP_SECOND
      "subs %[n], %[n], #1\n\t"
      "b.ne 2b\n\t" VN_DIVSTEP VN_DIVSTEP_SECOND
      : [zeta] "+r"(zeta), [f] "+r"(f), [g] "+r"(g), [u] "+r"(u), [v] "=&r"(v), [q] "+r"(q),
        [r] "=&r"(r), [x] "=&r"(x), [y] "=&r"(y), [z] "=&r"(z), [n] "+r"(n)
      :
      : "cc");
  *t = {static_cast<int64_t>(u), static_cast<int64_t>(v), static_cast<int64_t>(q),
        static_cast<int64_t>(r)};
  return zeta;
}
#undef VN_DIVSTEP
#undef VN_DIVSTEP_SECOND
#else
// The matrix starts at 8 times the identity.
int64_t divsteps_59(int64_t zeta, uint64_t f0, uint64_t g0, Matrix *t) {
  uint64_t u = 8, v = 0, q = 0, r = 8;
  uint64_t f = f0, g = g0;
  for (int i = 3; i < 62; ++i) {
    const uint64_t positive = static_cast<uint64_t>(zeta >> 63);  // delta > 0
    const uint64_t odd = 0 - (g & 1);
    g += ((f ^ positive) - positive) & odd;
    q += ((u ^ positive) - positive) & odd;
    r += ((v ^ positive) - positive) & odd;
    const uint64_t swap = positive & odd;
    zeta = (zeta ^ static_cast<int64_t>(swap)) - 1;  // -zeta - 2 or zeta - 1
    f += g & swap;
    u += q & swap;
    v += r & swap;
    g >>= 1;
    u <<= 1;
    v <<= 1;
  }
  *t = {static_cast<int64_t>(u), static_cast<int64_t>(v), static_cast<int64_t>(q),
        static_cast<int64_t>(r)};
  return zeta;
}
#endif

// 62 divsteps on public values with eta = -delta (delta starting at 1): a
// run of zero bits of g is consumed at once, and each odd step cancels
// several low bits of g with one multiple of f.
int64_t divsteps_62_vartime(int64_t eta, uint64_t f0, uint64_t g0, Matrix *t) {
  uint64_t u = 1, v = 0, q = 0, r = 1;
  uint64_t f = f0, g = g0;
  int left = 62;
  for (;;) {
    // The sentinel bit stops the count at the steps left.
    const int zeros = __builtin_ctzll(g | (~0ULL << left));
    g >>= zeros;
    u <<= zeros;
    v <<= zeros;
    eta -= zeros;
    left -= zeros;
    if (left == 0) break;
    // g is odd. With eta < 0 (delta > 0), the swap: (f, g) = (g, -f).
    int limit;
    uint64_t mask, w;
    if (eta < 0) {
      eta = -eta;
      const uint64_t tf = f, tu = u, tv = v;
      f = g;
      g = 0 - tf;
      u = q;
      q = 0 - tu;
      v = r;
      r = 0 - tv;
      // Up to 6 bits at once, no more than the steps left nor than eta + 1
      // (delta changes sign after that many).
      limit = static_cast<int>(eta) + 1 > left ? left : static_cast<int>(eta) + 1;
      mask = (~0ULL >> (64 - limit)) & 63;
      // f^-1 = f (2 - f^2) modulo 64, for odd f: w = -g / f.
      w = (f * g * (f * f - 2)) & mask;
    } else {
      limit = static_cast<int>(eta) + 1 > left ? left : static_cast<int>(eta) + 1;
      mask = (~0ULL >> (64 - limit)) & 15;
      // f^-1 modulo 16, for odd f.
      w = f + (((f + 1) & 4) << 1);
      w = (0 - w * g) & mask;
    }
    g += f * w;
    q += u * w;
    r += v * w;
  }
  *t = {static_cast<int64_t>(u), static_cast<int64_t>(v), static_cast<int64_t>(q),
        static_cast<int64_t>(r)};
  return eta;
}

// (t / 2^62) * (d, e) mod m, for d and e in (-2m, m), leaving them in that
// range with limbs in (-2^62, 2^62). Multiples md and me of m are added so
// that each sum becomes divisible by 2^62; starting them at u or v (q or
// r) for a negative d or e keeps the results above -2m.
template <const Modulus &M>
void update_de(Signed62 &d, Signed62 &e, const Matrix &t) {
  const int64_t sd = d.v[4] >> 63, se = e.v[4] >> 63;
  int64_t md = (t.u & sd) + (t.v & se);
  int64_t me = (t.q & sd) + (t.r & se);
  i128 cd = static_cast<i128>(t.u) * d.v[0] + static_cast<i128>(t.v) * e.v[0];
  i128 ce = static_cast<i128>(t.q) * d.v[0] + static_cast<i128>(t.r) * e.v[0];
  const auto low = [](i128 v) { return static_cast<uint64_t>(v); };
  md -= static_cast<int64_t>((M.inv62 * low(cd) + static_cast<uint64_t>(md)) & kM62);
  me -= static_cast<int64_t>((M.inv62 * low(ce) + static_cast<uint64_t>(me)) & kM62);
  cd += static_cast<i128>(M.m.v[0]) * md;
  ce += static_cast<i128>(M.m.v[0]) * me;
  cd >>= 62;  // the low 62 bits are now zero
  ce >>= 62;
  for (int i = 1; i < 5; ++i) {
    cd += static_cast<i128>(t.u) * d.v[i] + static_cast<i128>(t.v) * e.v[i];
    ce += static_cast<i128>(t.q) * d.v[i] + static_cast<i128>(t.r) * e.v[i];
    if (M.m.v[i] != 0) {
      cd += static_cast<i128>(M.m.v[i]) * md;
      ce += static_cast<i128>(M.m.v[i]) * me;
    }
    d.v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cd) & kM62);
    e.v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(ce) & kM62);
    cd >>= 62;
    ce >>= 62;
  }
  d.v[4] = static_cast<int64_t>(cd);
  e.v[4] = static_cast<int64_t>(ce);
}

// (t / 2^62) * (f, g) on the low `len` limbs, exact: the low 62 bits of
// each product sum are zero by construction of t.
void update_fg(Signed62 &f, Signed62 &g, const Matrix &t, int len) {
  i128 cf = static_cast<i128>(t.u) * f.v[0] + static_cast<i128>(t.v) * g.v[0];
  i128 cg = static_cast<i128>(t.q) * f.v[0] + static_cast<i128>(t.r) * g.v[0];
  cf >>= 62;
  cg >>= 62;
  for (int i = 1; i < len; ++i) {
    cf += static_cast<i128>(t.u) * f.v[i] + static_cast<i128>(t.v) * g.v[i];
    cg += static_cast<i128>(t.q) * f.v[i] + static_cast<i128>(t.r) * g.v[i];
    f.v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cf) & kM62);
    g.v[i - 1] = static_cast<int64_t>(static_cast<uint64_t>(cg) & kM62);
    cf >>= 62;
    cg >>= 62;
  }
  f.v[len - 1] = static_cast<int64_t>(cf);
  g.v[len - 1] = static_cast<int64_t>(cg);
}

// r in (-2m, m) with limbs in (-2^62, 2^62), negated when `sign` is
// negative, brought to [0, m) with limbs in [0, 2^62); constant time.
template <const Modulus &M>
void normalize(Signed62 &r, int64_t sign) {
  const auto add_m_if_negative = [&r] {
    const int64_t negative = r.v[4] >> 63;
    for (int i = 0; i < 5; ++i) r.v[i] += M.m.v[i] & negative;
  };
  const auto carry = [&r] {
    for (int i = 0; i < 4; ++i) {
      r.v[i + 1] += r.v[i] >> 62;
      r.v[i] &= static_cast<int64_t>(kM62);
    }
  };
  add_m_if_negative();  // (-m, m)
  const int64_t negate = sign >> 63;
  for (int i = 0; i < 5; ++i) r.v[i] = (r.v[i] ^ negate) - negate;
  carry();
  add_m_if_negative();  // [0, m)
  carry();
}

// out = c / x mod m (c in [0, m), any x below 2^256), constant time.
template <const Modulus &M>
void inverse(uint64_t out[4], const uint64_t x[4], const Signed62 &c) {
  uint64_t xr[4], m[4];
  from_signed62(m, M.m);
  field::reduce_once(xr, x, 0, m);  // below 2m: one subtraction
  Signed62 d = {}, e = c, f = M.m, g = to_signed62(xr);
  int64_t zeta = -1;  // delta = 1/2
  for (int i = 0; i < 10; ++i) {
    Matrix t;
    zeta = divsteps_59(zeta, static_cast<uint64_t>(f.v[0]), static_cast<uint64_t>(g.v[0]), &t);
    update_de<M>(d, e, t);
    update_fg(f, g, t, 5);
    wipe_one(t);
  }
  normalize<M>(d, f.v[4]);
  from_signed62(out, d);
  wipe_all(xr, d, e, f, g, zeta);
}

// The same for public x, in variable time.
template <const Modulus &M>
void inverse_vartime(uint64_t out[4], const uint64_t x[4], const Signed62 &c) {
  uint64_t xr[4], m[4];
  from_signed62(m, M.m);
  field::reduce_once(xr, x, 0, m);
  Signed62 d = {}, e = c, f = M.m, g = to_signed62(xr);
  int64_t eta = -1;  // delta = 1
  int len = 5;
  for (;;) {
    Matrix t;
    eta = divsteps_62_vartime(eta, static_cast<uint64_t>(f.v[0]), static_cast<uint64_t>(g.v[0]),
                              &t);
    update_de<M>(d, e, t);
    update_fg(f, g, t, len);
    if (g.v[0] == 0) {
      int64_t rest = 0;
      for (int i = 1; i < len; ++i) rest |= g.v[i];
      if (rest == 0) break;
    }
    // Drop the top limbs once both are 0 or -1, folding their sign into
    // the limb below.
    const int64_t fn = f.v[len - 1], gn = g.v[len - 1];
    if (len > 1 && (fn ^ (fn >> 63)) == 0 && (gn ^ (gn >> 63)) == 0) {
      f.v[len - 2] = static_cast<int64_t>(static_cast<uint64_t>(f.v[len - 2]) |
                                          static_cast<uint64_t>(fn) << 62);
      g.v[len - 2] = static_cast<int64_t>(static_cast<uint64_t>(g.v[len - 2]) |
                                          static_cast<uint64_t>(gn) << 62);
      --len;
    }
  }
  normalize<M>(d, f.v[len - 1]);
  from_signed62(out, d);
}

}  // namespace

void fp_inv(U256 *r, const U256 *a) { inverse<kModP>(r->w, a->w, kR2P); }

void fp_inv_vartime(U256 *r, const U256 *a) { inverse_vartime<kModP>(r->w, a->w, kR2P); }

void ord_inv(U256 *r, const U256 *a) { inverse<kModN>(r->w, a->w, kOne); }

void fp_ord_inv2(U256 *zinv, const U256 *z, U256 *uinv, const U256 *u) {
  fp_inv(zinv, z);
  ord_inv(uinv, u);
}

}  // namespace vn::crypto::sm2
