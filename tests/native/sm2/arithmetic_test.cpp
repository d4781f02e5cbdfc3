// Field, scalar and point arithmetic against OpenSSL's BIGNUM and EC code on
// the SM2 curve, and the constant-time selection helpers.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/sm2/base_tables.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm2/verifier_tables.h"
#include "sm2_test_util.h"

using namespace sm2test;

namespace {

struct BnDeleter {
  void operator()(BIGNUM *b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

Bn bn(const U256 &a) {
  unsigned char b[32];
  u256_to_be(b, &a);
  return Bn(BN_bin2bn(b, 32, nullptr));
}

U256 from_bn(const BIGNUM *b) {
  unsigned char buf[32];
  BN_bn2binpad(b, buf, 32);
  U256 r;
  u256_from_be(&r, buf);
  return r;
}

U256 random_u256() {
  unsigned char b[32];
  RAND_bytes(b, 32);
  U256 r;
  u256_from_be(&r, b);
  return r;
}

U256 sub_small(const char *hex, uint64_t v) {
  U256 r = u256_hex(hex);
  r.w[0] -= v;  // the low limbs of p and n are far above the small values used
  return r;
}

// Edge values plus random ones below the modulus: long carry runs come from
// the all-ones limbs under the modulus's top limb.
std::vector<U256> samples(const char *modulus_hex) {
  const U256 m = u256_hex(modulus_hex);
  std::vector<U256> v = {U256{{0, 0, 0, 0}}, U256{{1, 0, 0, 0}}, U256{{2, 0, 0, 0}},
                         sub_small(modulus_hex, 1), sub_small(modulus_hex, 2),
                         U256{{~0ULL, ~0ULL, ~0ULL, m.w[3] - 1}},
                         U256{{~0ULL, 0, ~0ULL, 0}}};
  while (v.size() < 16) {
    U256 r = random_u256();
    if (u256_lt_mask(&r, &m)) v.push_back(r);
  }
  return v;
}

const EC_GROUP *sm2_group() {
  static EC_GROUP *g = EC_GROUP_new_by_curve_name(NID_sm2);
  return g;
}

// k*G + l*Q by OpenSSL, as 128 hex digits (all zero for infinity).
std::string openssl_mul(const U256 *k, const EC_POINT *q, const U256 *l) {
  BN_CTX *ctx = BN_CTX_new();
  EC_POINT *r = EC_POINT_new(sm2_group());
  Bn kb = k ? bn(*k) : nullptr, lb = l ? bn(*l) : nullptr;
  EXPECT_EQ(EC_POINT_mul(sm2_group(), r, kb.get(), q, lb.get(), ctx), 1);
  std::string out(128, '0');
  if (!EC_POINT_is_at_infinity(sm2_group(), r)) {
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(sm2_group(), r, x.get(), y.get(), ctx);
    out = hex_u256(from_bn(x.get())) + hex_u256(from_bn(y.get()));
  }
  EC_POINT_free(r);
  BN_CTX_free(ctx);
  return out;
}

AffinePoint affine_hex(const std::string &hex128) {
  AffinePoint a;
  const Bytes b = from_hex(hex128);
  affine_from_bytes(&a, b.data());
  return a;
}

EC_POINT *openssl_point(const std::string &hex128) {
  const Bytes b = from_hex("04" + hex128);
  EC_POINT *p = EC_POINT_new(sm2_group());
  EC_POINT_oct2point(sm2_group(), p, b.data(), b.size(), nullptr);
  return p;
}

}  // namespace

// fp_mul and fp_sqr may run the MULX/ADX or the 64-bit Arm routines; they
// must agree with the portable code everywhere, including values with long
// carry runs.
TEST(Sm2Field, SelectedMultiplicationAgreesWithPortable) {
  std::vector<U256> values = samples(kP);
  values.push_back(U256{{~0ULL, ~0ULL, ~0ULL, 0}});
  values.push_back(U256{{~0ULL, 0, ~0ULL, 0x7fffffffffffffffULL}});
  values.push_back(U256{{0, 0, 0, 0xfffffffe00000000ULL}});
  for (int i = 0; i < 2000; ++i) {
    U256 r = random_u256();
    if (u256_lt_mask(&r, &kFieldP)) values.push_back(r);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const U256 &a = values[i];
    const U256 &b = values[(i * 7 + 3) % values.size()];
    U256 fast, portable;
    fp_mul(&fast, &a, &b);
    PortableField::mul_p(portable.w, a.w, b.w);
    ASSERT_EQ(hex_u256(fast), hex_u256(portable)) << hex_u256(a) << " * " << hex_u256(b);
    fp_sqr(&fast, &a);
    PortableField::sqr_p(portable.w, a.w);
    ASSERT_EQ(hex_u256(fast), hex_u256(portable)) << hex_u256(a) << "^2";
  }
}

// The field and scalar tests below run once with the multiplication code
// this processor selects and once with the portable code.
class Sm2FieldImpl : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    selected_ = field_dispatch.current_name();
    if (std::string(GetParam()) == "portable") {
#if defined(VN_SM2_ADX_ALWAYS)
      GTEST_SKIP() << "this build runs only the MULX/ADX code";
#endif
      ASSERT_TRUE(field_dispatch.use("portable"));
    }
  }
  void TearDown() override { ASSERT_TRUE(field_dispatch.use(selected_)); }

 private:
  const char *selected_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Code, Sm2FieldImpl, ::testing::Values("selected", "portable"));

TEST_P(Sm2FieldImpl, OperationsModuloPAgreeWithBignum) {
  BN_CTX *ctx = BN_CTX_new();
  const Bn p = bn(u256_hex(kP));
  const auto values = samples(kP);
  for (const U256 &a : values) {
    for (const U256 &b : values) {
      U256 am, bm, r, plain;
      fp_to_mont(&am, &a);
      fp_to_mont(&bm, &b);
      Bn expect(BN_new());
      fp_add(&r, &am, &bm);
      fp_from_mont(&plain, &r);
      BN_mod_add(expect.get(), bn(a).get(), bn(b).get(), p.get(), ctx);
      EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get())));
      fp_sub(&r, &am, &bm);
      fp_from_mont(&plain, &r);
      BN_mod_sub(expect.get(), bn(a).get(), bn(b).get(), p.get(), ctx);
      EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get())));
      fp_mul(&r, &am, &bm);
      fp_from_mont(&plain, &r);
      BN_mod_mul(expect.get(), bn(a).get(), bn(b).get(), p.get(), ctx);
      EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get())));
    }
    U256 am, r, plain;
    fp_to_mont(&am, &a);
    fp_sqr(&r, &am);
    fp_from_mont(&plain, &r);
    Bn expect(BN_new());
    BN_mod_sqr(expect.get(), bn(a).get(), p.get(), ctx);
    EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get())));
    fp_inv(&r, &am);
    fp_from_mont(&plain, &r);
    if (BN_is_zero(bn(a).get())) {
      EXPECT_EQ(hex_u256(plain), std::string(64, '0'));
    } else {
      BN_mod_inverse(expect.get(), bn(a).get(), p.get(), ctx);
      EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get())));
    }
  }
  BN_CTX_free(ctx);
}

TEST_P(Sm2FieldImpl, OperationsModuloNAgreeWithBignum) {
  BN_CTX *ctx = BN_CTX_new();
  const Bn n = bn(u256_hex(kN));
  const auto values = samples(kN);
  for (const U256 &a : values) {
    for (const U256 &b : values) {
      U256 r;
      Bn expect(BN_new());
      ord_add(&r, &a, &b);
      BN_mod_add(expect.get(), bn(a).get(), bn(b).get(), n.get(), ctx);
      EXPECT_EQ(hex_u256(r), hex_u256(from_bn(expect.get())));
      ord_sub(&r, &a, &b);
      BN_mod_sub(expect.get(), bn(a).get(), bn(b).get(), n.get(), ctx);
      EXPECT_EQ(hex_u256(r), hex_u256(from_bn(expect.get())));
      ord_mul(&r, &a, &b);
      BN_mod_mul(expect.get(), bn(a).get(), bn(b).get(), n.get(), ctx);
      EXPECT_EQ(hex_u256(r), hex_u256(from_bn(expect.get())));
    }
    U256 r;
    ord_inv(&r, &a);
    Bn expect(BN_new());
    if (BN_is_zero(bn(a).get())) {
      EXPECT_EQ(hex_u256(r), std::string(64, '0'));
    } else {
      BN_mod_inverse(expect.get(), bn(a).get(), n.get(), ctx);
      EXPECT_EQ(hex_u256(r), hex_u256(from_bn(expect.get())));
    }
  }
  BN_CTX_free(ctx);
}

// Signing inverts Z modulo p and 1 + d modulo n in one interleaved pass.
TEST_P(Sm2FieldImpl, JointInversionAgreesWithBignum) {
  BN_CTX *ctx = BN_CTX_new();
  const Bn p = bn(u256_hex(kP)), n = bn(u256_hex(kN));
  const auto zs = samples(kP), us = samples(kN);
  for (size_t i = 0; i < zs.size() || i < us.size(); ++i) {
    const U256 z = zs[i % zs.size()], u = us[i % us.size()];
    U256 zm, zinv, uinv, plain;
    fp_to_mont(&zm, &z);
    fp_ord_inv2(&zinv, &zm, &uinv, &u);
    fp_from_mont(&plain, &zinv);
    Bn expect(BN_new());
    if (BN_is_zero(bn(z).get())) {
      EXPECT_EQ(hex_u256(plain), std::string(64, '0'));
    } else {
      BN_mod_inverse(expect.get(), bn(z).get(), p.get(), ctx);
      EXPECT_EQ(hex_u256(plain), hex_u256(from_bn(expect.get()))) << hex_u256(z);
    }
    if (BN_is_zero(bn(u).get())) {
      EXPECT_EQ(hex_u256(uinv), std::string(64, '0'));
    } else {
      BN_mod_inverse(expect.get(), bn(u).get(), n.get(), ctx);
      EXPECT_EQ(hex_u256(uinv), hex_u256(from_bn(expect.get()))) << hex_u256(u);
    }
  }
  BN_CTX_free(ctx);
}

// The inverses against BN_mod_inverse, for any 256-bit input: fp_inv and
// fp_inv_vartime take x (a Montgomery value) to R^2 / x mod p, ord_inv
// takes x to 1 / x mod n, and x = 0 (or a multiple of the modulus) gives 0.
// The inputs: edge values, long runs of equal bits, values at and above
// the modulus, for each modulus an input found by search whose f is not
// yet +-1 after nine batches of 59 divsteps (so that a shorter run gives a
// wrong inverse), and a few thousand random ones.
TEST(Sm2Inverse, AgreesWithBignumForAnyInput) {
  BN_CTX *ctx = BN_CTX_new();
  struct Modulus {
    const char *name;
    const char *hex;
    const char *slowest;  // f is not +-1 after 531 divsteps
    void (*inverse)(U256 *, const U256 *);
    bool montgomery;
  };
  const Modulus moduli[] = {
      {"fp_inv", kP, "77b2c26f93ec5d7c4cbfe43e852b314c77e581098008dd60fb834257c128e531", fp_inv,
       true},
      {"fp_inv_vartime", kP, "77b2c26f93ec5d7c4cbfe43e852b314c77e581098008dd60fb834257c128e531",
       fp_inv_vartime, true},
      {"ord_inv", kN, "a2bba8ceb4c9c233bb0320624e221ecf3d320addf5a9e2555fe3e82166f086d", ord_inv,
       false},
  };
  for (const Modulus &mod : moduli) {
    SCOPED_TRACE(mod.name);
    Bn m(nullptr), r2(BN_new()), expect(BN_new());
    BIGNUM *raw = nullptr;
    BN_hex2bn(&raw, mod.hex);
    m.reset(raw);
    BN_set_bit(r2.get(), 512);  // R^2
    std::vector<Bn> inputs;
    const char *const table[] = {
        "0", "1", "2", "3", "7ffffffffffffffffffff", "3fffffffffffffffffffffffffffffff",
        "100000000000000000000000000000000",
        "8000000000000000000000000000000000000000000000000000000000000000",
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "ffffffff0000000000000000ffffffffffffffff000000000000000000000001", mod.slowest};
    for (const char *hex : table) {
      BIGNUM *b = nullptr;
      BN_hex2bn(&b, hex);
      inputs.emplace_back(b);
    }
    for (int delta : {-2, -1, 0, 1, 2}) {  // m - 2 to m + 2
      Bn b(BN_dup(m.get()));
      if (delta < 0) BN_sub_word(b.get(), static_cast<BN_ULONG>(-delta));
      if (delta > 0) BN_add_word(b.get(), static_cast<BN_ULONG>(delta));
      inputs.push_back(std::move(b));
    }
    for (int i = 0; i < 3000; ++i) inputs.push_back(bn(random_u256()));
    for (const Bn &x : inputs) {
      const U256 xv = from_bn(x.get());
      U256 got;
      mod.inverse(&got, &xv);
      BN_nnmod(expect.get(), x.get(), m.get(), ctx);
      if (!BN_is_zero(expect.get())) {
        ASSERT_NE(BN_mod_inverse(expect.get(), expect.get(), m.get(), ctx), nullptr);
        if (mod.montgomery) BN_mod_mul(expect.get(), expect.get(), r2.get(), m.get(), ctx);
      }
      ASSERT_EQ(hex_u256(got), hex_u256(from_bn(expect.get()))) << hex_u256(xv);
    }
  }
  BN_CTX_free(ctx);
}

// 3a, 4a and 8a fold the bits above 2^256 back in one step and then keep
// either the folded sum or that sum less p: the inputs sit at every
// boundary of those choices, a = (j * p + m * 2^256) / k nearby, where k * a
// crosses a multiple of p or of 2^256.
TEST(Sm2Field, SmallMultiplesModuloPAgreeWithBignum) {
  struct Case {
    int k;
    void (*fn)(uint64_t *, const uint64_t *);
  };
  const Case cases[] = {{3, field::mul3_p}, {4, field::mul4_p}, {8, field::mul8_p}};
  BN_CTX *ctx = BN_CTX_new();
  const Bn p = bn(u256_hex(kP));
  Bn two256(BN_new());
  BN_lshift(two256.get(), BN_value_one(), 256);
  for (const Case &c : cases) {
    std::vector<Bn> inputs;
    for (int j = 0; j <= c.k; ++j) {
      for (int m = 0; m <= 1; ++m) {
        Bn x(BN_new());
        BN_mul_word(BN_copy(x.get(), p.get()), static_cast<BN_ULONG>(j));
        if (m) BN_add(x.get(), x.get(), two256.get());
        BN_div_word(x.get(), static_cast<BN_ULONG>(c.k));
        for (int delta = -2; delta <= 2; ++delta) {
          Bn a(BN_dup(x.get()));
          if (delta < 0) BN_sub_word(a.get(), static_cast<BN_ULONG>(-delta));
          if (delta > 0) BN_add_word(a.get(), static_cast<BN_ULONG>(delta));
          if (!BN_is_negative(a.get()) && BN_cmp(a.get(), p.get()) < 0) inputs.push_back(std::move(a));
        }
      }
    }
    for (const U256 &a : samples(kP)) inputs.push_back(bn(a));
    for (const Bn &a : inputs) {
      const U256 av = from_bn(a.get());
      U256 got;
      c.fn(got.w, av.w);
      Bn expect(BN_dup(a.get()));
      BN_mul_word(expect.get(), static_cast<BN_ULONG>(c.k));
      BN_nnmod(expect.get(), expect.get(), p.get(), ctx);
      ASSERT_EQ(hex_u256(got), hex_u256(from_bn(expect.get()))) << c.k << " * " << hex_u256(av);
    }
  }
  BN_CTX_free(ctx);
}

TEST(Sm2Field, OrderAdditionSubtractsNOnlyOnce) {
  // e and x1 may both exceed n; the sum is taken after one subtraction.
  const U256 max = {{~0ULL, ~0ULL, ~0ULL, ~0ULL}};
  U256 r;
  ord_add(&r, &max, &max);
  Bn expect(BN_new());
  BN_add(expect.get(), bn(max).get(), bn(max).get());
  BN_sub(expect.get(), expect.get(), bn(u256_hex(kN)).get());
  BN_mask_bits(expect.get(), 256);
  EXPECT_EQ(hex_u256(r), hex_u256(from_bn(expect.get())));
}

TEST(Sm2ConstantTime, MasksSelectionsAndLookups) {
  EXPECT_EQ(ct_is_zero_mask(0), ~0ULL);
  for (uint64_t v : {1ULL, 2ULL, 1ULL << 63, ~0ULL}) EXPECT_EQ(ct_is_zero_mask(v), 0u) << v;
  EXPECT_EQ(ct_eq_mask(7, 7), ~0ULL);
  EXPECT_EQ(ct_eq_mask(7, 7 | (1ULL << 63)), 0u);
  const U256 a = random_u256(), b = random_u256();
  U256 r = a;
  u256_cmov(&r, &b, 0);
  EXPECT_EQ(hex_u256(r), hex_u256(a));
  u256_cmov(&r, &b, ~0ULL);
  EXPECT_EQ(hex_u256(r), hex_u256(b));
  EXPECT_EQ(u256_is_zero_mask(&a) | u256_is_zero_mask(&b), 0u);
  const U256 n = u256_hex(kN), n1 = sub_small(kN, 1);
  EXPECT_EQ(u256_lt_mask(&n1, &n), ~0ULL);
  EXPECT_EQ(u256_lt_mask(&n, &n), 0u);
  EXPECT_FALSE(scalar_in_range(&n));
  EXPECT_TRUE(scalar_in_range(&n1));

  // The table sizes of k*G and k*Q, and one that leaves a partial turn of
  // an unrolled scan.
  AffinePoint table[64];
  JacobianPoint jtable[16];
  for (auto &t : table) t = {random_u256(), random_u256()};
  for (auto &t : jtable) t = {random_u256(), random_u256(), random_u256()};
  for (size_t count : {64, 16, 13}) {
    for (uint64_t i = 0; i < count + 2; ++i) {
      AffinePoint got;
      affine_lookup_ct(&got, table, count, i);
      const AffinePoint want = i < count ? table[i] : AffinePoint{};
      EXPECT_EQ(hex_u256(got.x) + hex_u256(got.y), hex_u256(want.x) + hex_u256(want.y))
          << count << " " << i;
    }
  }
  for (uint64_t i = 0; i < 18; ++i) {
    JacobianPoint jgot;
    jacobian_lookup_ct(&jgot, jtable, 16, i);
    const JacobianPoint jwant = i < 16 ? jtable[i] : JacobianPoint{};
    EXPECT_EQ(hex_u256(jgot.x) + hex_u256(jgot.y) + hex_u256(jgot.z),
              hex_u256(jwant.x) + hex_u256(jwant.y) + hex_u256(jwant.z))
        << i;
  }
  // The base-point scan asks for entry -1 when a window's digit is zero.
  AffinePoint none;
  affine_lookup_ct(&none, table, 64, ~0ULL);
  EXPECT_EQ(hex_u256(none.x) + hex_u256(none.y), std::string(128, '0'));
}

TEST(Sm2Point, BaseAndVariableMultiplicationAgreeWithOpenssl) {
  const AffinePoint g = affine_hex(std::string(kGx) + kGy);
  std::vector<U256> scalars = {U256{{0, 0, 0, 0}}, U256{{1, 0, 0, 0}}, U256{{2, 0, 0, 0}},
                               sub_small(kN, 1),   sub_small(kN, 6),   sub_small(kN, 2),
                               u256_hex(kN),       U256{{~0ULL, ~0ULL, ~0ULL, ~0ULL}}};
  U256 n1 = u256_hex(kN);
  n1.w[0] += 1;  // n + 1: G again
  scalars.push_back(n1);
  // Zero low windows under a nonzero one: the sum starts at infinity.
  scalars.push_back(U256{{0x80, 0, 0, 0}});
  scalars.push_back(U256{{0, 0, 0, 1ULL << 60}});
  for (int i = 0; i < 12; ++i) scalars.push_back(random_u256());
  for (const U256 &k : scalars) {
    const std::string want = openssl_mul(&k, nullptr, nullptr);
    AffinePoint base, var;
    point_mul_base(&base, &k);
    point_mul(&var, &g, &k);
    EXPECT_EQ(point_hex(base), want) << hex_u256(k);
    EXPECT_EQ(point_hex(var), want) << hex_u256(k);
  }
  // An arbitrary point Q, and Q at infinity.
  const U256 q_scalar = random_u256();
  AffinePoint q;
  point_mul_base(&q, &q_scalar);
  EC_POINT *oq = openssl_point(point_hex(q));
  for (int i = 0; i < 6; ++i) {
    const U256 k = random_u256(), l = random_u256();
    AffinePoint r;
    point_mul(&r, &q, &k);
    EXPECT_EQ(point_hex(r), openssl_mul(nullptr, oq, &k));
    JacobianPoint sum;
    AffinePoint sum_affine;
    point_mul_double_vartime(&sum, &l, &q, &k);
    point_to_affine(&sum_affine, &sum);
    EXPECT_EQ(point_hex(sum_affine), openssl_mul(&l, oq, &k));
  }
  // Sums that meet equal and opposite points: k*G + (n - k)*G and
  // k*G + k*G with Q = G.
  EC_POINT *og = openssl_point(std::string(kGx) + kGy);
  const U256 k = random_u256();
  U256 kr, neg;
  ord_reduce(&kr, &k);
  const U256 zero = {{0, 0, 0, 0}};
  ord_sub(&neg, &zero, &kr);
  for (const U256 *l : {&kr, &neg}) {
    JacobianPoint sum;
    AffinePoint sum_affine;
    point_mul_double_vartime(&sum, l, &g, &kr);
    point_to_affine(&sum_affine, &sum);
    EXPECT_EQ(point_hex(sum_affine), openssl_mul(l, og, &kr));
  }
  EC_POINT_free(og);
  EC_POINT_free(oq);
  const AffinePoint infinity = {};
  AffinePoint r;
  const U256 one = {{1, 0, 0, 0}};
  point_mul(&r, &infinity, &k);
  EXPECT_EQ(point_hex(r), std::string(128, '0'));
  point_mul(&r, &q, &one);
  EXPECT_EQ(point_hex(r), point_hex(q));
}

TEST(Sm2Point, CurveMembership) {
  AffinePoint g = affine_hex(std::string(kGx) + kGy);
  EXPECT_TRUE(point_on_curve(&g));
  Bytes bytes = from_hex(std::string(kGx) + kGy);
  bytes[63] ^= 1;
  affine_from_bytes(&g, bytes.data());
  EXPECT_FALSE(point_on_curve(&g));
  const AffinePoint infinity = {};
  EXPECT_FALSE(point_on_curve(&infinity));
}

namespace {

// A signature (r, s) of the digest e, valid by construction with
// OpenSSL's arithmetic, for a chosen point P1 and t = r + s: the public key
// Q = t^-1 * (P1 - s*G), so that s*G + t*Q = P1. Each as big-endian bytes.
struct MadeSignature {
  unsigned char pub[64], e[32], sig[64];
};
MadeSignature signature_for(const EC_POINT *p1, const BIGNUM *e, const BIGNUM *r,
                            const BIGNUM *s, const BIGNUM *t, BN_CTX *ctx) {
  const EC_GROUP *group = sm2_group();
  const Bn n = bn(u256_hex(kN));
  Bn tinv(BN_new()), m(BN_new());
  BN_mod_inverse(tinv.get(), t, n.get(), ctx);
  BN_mod_mul(m.get(), s, tinv.get(), n.get(), ctx);
  BN_sub(m.get(), n.get(), m.get());  // -s / t
  EC_POINT *q = EC_POINT_new(group);
  EXPECT_EQ(EC_POINT_mul(group, q, m.get(), p1, tinv.get(), ctx), 1);
  unsigned char point[65];
  EXPECT_EQ(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, point, 65, ctx), 65u);
  EC_POINT_free(q);
  MadeSignature made;
  std::memcpy(made.pub, point + 1, 64);
  BN_bn2binpad(e, made.e, 32);
  BN_bn2binpad(r, made.sig, 32);
  BN_bn2binpad(s, made.sig + 32, 32);
  return made;
}

}  // namespace

// Verification compares x1 with r - e and r - e + n without leaving
// Jacobian form. The second candidate needs x1 >= n (x1 < p): build such a
// case from a point P1 with x >= n, any e and s, and the public key
// Q = t^-1 * (P1 - s*G), so that s*G + t*Q = P1.
TEST(Sm2Point, VerificationMatchesXAboveTheOrder) {
  BN_CTX *ctx = BN_CTX_new();
  const EC_GROUP *group = sm2_group();
  const Bn n = bn(u256_hex(kN));
  EC_POINT *p1 = EC_POINT_new(group);
  Bn x(BN_new());
  BN_copy(x.get(), n.get());
  while (EC_POINT_set_compressed_coordinates(group, p1, x.get(), 0, ctx) != 1) {
    BN_add_word(x.get(), 1);
  }
  const Bn e = bn(random_u256()), s = bn(random_u256());
  BN_mod(s.get(), s.get(), n.get(), ctx);
  Bn r(BN_new()), t(BN_new());
  BN_mod_add(r.get(), e.get(), x.get(), n.get(), ctx);
  BN_mod_add(t.get(), r.get(), s.get(), n.get(), ctx);
  MadeSignature made = signature_for(p1, e.get(), r.get(), s.get(), t.get(), ctx);
  EXPECT_EQ(sm2_verify_raw(made.e, 32, made.pub, 64, made.sig, 64), 0);
  // Any other r is refused.
  made.sig[31] ^= 1;
  EXPECT_EQ(sm2_verify_raw(made.e, 32, made.pub, 64, made.sig, 64), -1);
  EC_POINT_free(p1);
  BN_CTX_free(ctx);
}

// The built tables against OpenSSL's point arithmetic, entry by entry:
// each window's entries by repeated addition of its base 2^(7i) * G.
TEST(Sm2Point, BaseTablesHoldTheMultiplesOfG) {
  const EC_GROUP *group = sm2_group();
  BN_CTX *ctx = BN_CTX_new();
  EC_POINT *base = EC_POINT_dup(EC_GROUP_get0_generator(group), group);
  EC_POINT *acc = EC_POINT_new(group);
  auto hex = [&](const EC_POINT *p) {
    Bn x(BN_new()), y(BN_new());
    EC_POINT_get_affine_coordinates(group, p, x.get(), y.get(), ctx);
    return hex_u256(from_bn(x.get())) + hex_u256(from_bn(y.get()));
  };
  for (int i = 0; i < kBaseWindows; ++i) {
    EC_POINT_copy(acc, base);
    for (int j = 0; j < kBaseEntries; ++j) {
      if (j > 0) EC_POINT_add(group, acc, acc, base, ctx);
      ASSERT_EQ(point_hex(base_tables().window[i][j]), hex(acc)) << i << " " << j;
    }
    for (int d = 0; d < kBaseWidth; ++d) EC_POINT_dbl(group, base, base, ctx);
  }
  EC_POINT *twice = EC_POINT_new(group);
  EC_POINT_dbl(group, twice, EC_GROUP_get0_generator(group), ctx);
  EC_POINT_copy(acc, EC_GROUP_get0_generator(group));
  for (int j = 0; j < kBaseOddEntries; ++j) {
    if (j > 0) EC_POINT_add(group, acc, acc, twice, ctx);
    ASSERT_EQ(point_hex(base_tables().odd[j]), hex(acc)) << j;
  }
  EC_POINT_free(twice);
  EC_POINT_free(acc);
  EC_POINT_free(base);
  BN_CTX_free(ctx);
}

namespace {

// Scalars whose pieces (the verifier object's split, 32 bits) are all
// zero, all ones, or end in runs of ones whose digits carry into the next
// piece or above bit 255.
std::vector<U256> piece_edge_scalars() {
  static_assert(kSplitBits == 32);
  const U256 n = u256_hex(kN);
  const uint64_t low = 0xFFFFFFFFULL, high = low << 32;
  return {U256{{low, 0, 0, 0}},           U256{{high, 0, 0, 0}},
          U256{{~0ULL, 0, 0, 0}},         U256{{0, low, 0, high}},
          U256{{low, low, low, low}},     U256{{0, 0, 0, 1}},
          U256{{1, 0, 0, 0}},             U256{{0, 1, 0, 0}},
          U256{{1ULL << 31, 0, 0, 0}},    U256{{0, 1ULL << 63, 0, 0}},
          U256{{~0ULL, ~0ULL, ~0ULL, 0}}, U256{{0, ~0ULL, ~0ULL, n.w[3] - 1}},
          U256{{1, 0, 0, n.w[3]}},        sub_small(kN, 3)};
}

// v * 2^bit, for v below 2^32 and bit a multiple of 32.
U256 shifted(uint64_t v, int bit) {
  U256 r = {{0, 0, 0, 0}};
  r.w[bit / 64] = v << (bit % 64);
  return r;
}

// A random public key Q: ours, its split tables, and OpenSSL's copy.
struct RandomKey {
  AffinePoint q;
  std::unique_ptr<KeySplitTables> split = std::make_unique<KeySplitTables>();
  EC_POINT *theirs;
  RandomKey() {
    const U256 k = random_u256();
    point_mul_base(&q, &k);
    key_split_tables(split.get(), &q);
    theirs = openssl_point(point_hex(q));
  }
  ~RandomKey() { EC_POINT_free(theirs); }
};

// a*G + b*Q in affine hex, Q in either form.
template <class Key>
std::string double_mul_hex(const U256 &a, const Key *q, const U256 &b) {
  JacobianPoint sum;
  AffinePoint sum_affine;
  point_mul_double_vartime(&sum, &a, q, &b);
  point_to_affine(&sum_affine, &sum);
  return point_hex(sum_affine);
}

}  // namespace

// a*G + b*Q over pairs of edge scalars (zero, one, n - 1, long runs of ones
// whose digits carry into the top bit, the pieces above) and random ones,
// in the one-shot form and over a verifier object's split tables.
TEST(Sm2Point, DoubleMultiplicationOverEdgeScalars) {
  std::vector<U256> a = samples(kN);
  for (const U256 &v : piece_edge_scalars()) a.push_back(v);
  const RandomKey key;
  for (size_t i = 0; i < a.size(); ++i) {
    for (const U256 &b : {a[(i * 5 + 3) % a.size()], a[(i * 7 + 1) % a.size()]}) {
      const std::string want = openssl_mul(&a[i], key.theirs, &b);
      EXPECT_EQ(double_mul_hex(a[i], &key.q, b), want) << hex_u256(a[i]) << " " << hex_u256(b);
      EXPECT_EQ(double_mul_hex(a[i], key.split.get(), b), want)
          << "split " << hex_u256(a[i]) << " " << hex_u256(b);
    }
  }
}

// Every entry of the split tables, G's and the key's, through a pair of
// scalars with one digit each: (2j + 1) * 2^(32 i).
TEST(Sm2Point, SplitTablesHoldTheOddMultiplesOfEachPiece) {
  const RandomKey key;
  for (int i = 0; i < kSplitPieces; ++i) {
    for (int j = 0; j < kBaseSplitEntries; ++j) {
      const U256 a = shifted(2 * static_cast<uint64_t>(j) + 1, kSplitBits * i);
      const U256 b = shifted(2 * static_cast<uint64_t>(j % kKeySplitEntries) + 1, kSplitBits * i);
      ASSERT_EQ(double_mul_hex(a, key.split.get(), b), openssl_mul(&a, key.theirs, &b))
          << i << " " << j;
    }
  }
}

// Signatures with chosen s and t = r + s (the pieces above), valid by
// construction with OpenSSL's arithmetic: a point P1, e = r - x(P1) and the
// key Q = t^-1 * (P1 - s*G), so that s*G + t*Q = P1. The one-shot check
// and a verifier object's accept them and refuse a changed e, r or s.
TEST(Sm2Point, VerificationWithChosenScalars) {
  const EC_GROUP *group = sm2_group();
  BN_CTX *ctx = BN_CTX_new();
  const Bn n = bn(u256_hex(kN));
  std::vector<U256> scalars = piece_edge_scalars();
  scalars.push_back(sub_small(kN, 1));
  scalars.push_back(U256{{~0ULL, 0, ~0ULL, 0}});
  for (size_t i = 0; i < scalars.size(); ++i) {
    const U256 &s_value = scalars[i], &t_value = scalars[(i * 3 + 5) % scalars.size()];
    SCOPED_TRACE(hex_u256(s_value) + " " + hex_u256(t_value));
    const Bn s = bn(s_value), t = bn(t_value), k = bn(random_u256());
    BN_mod(s.get(), s.get(), n.get(), ctx);
    BN_mod(t.get(), t.get(), n.get(), ctx);
    Bn r(BN_new()), e(BN_new()), x(BN_new());
    BN_mod_sub(r.get(), t.get(), s.get(), n.get(), ctx);
    ASSERT_FALSE(BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_is_zero(t.get()));
    EC_POINT *p1 = EC_POINT_new(group);
    ASSERT_EQ(EC_POINT_mul(group, p1, k.get(), nullptr, nullptr, ctx), 1);
    EC_POINT_get_affine_coordinates(group, p1, x.get(), nullptr, ctx);
    BN_mod_sub(e.get(), r.get(), x.get(), n.get(), ctx);
    MadeSignature made = signature_for(p1, e.get(), r.get(), s.get(), t.get(), ctx);
    EC_POINT_free(p1);
    AffinePoint qa;
    ASSERT_TRUE(public_key_point(&qa, made.pub, 64));
    auto split = std::make_unique<KeySplitTables>();
    key_split_tables(split.get(), &qa);
    EXPECT_EQ(sm2_verify_raw(made.e, 32, made.pub, 64, made.sig, 64), 0);
    EXPECT_EQ(sm2_verify_point(made.e, split.get(), made.sig), 0);
    for (unsigned char *byte : {&made.e[31], &made.sig[31], &made.sig[63]}) {
      *byte ^= 1;
      EXPECT_EQ(sm2_verify_raw(made.e, 32, made.pub, 64, made.sig, 64), -1);
      EXPECT_EQ(sm2_verify_point(made.e, split.get(), made.sig), -1);
      *byte ^= 1;
    }
  }
  BN_CTX_free(ctx);
}

// The stack that a secret multiplication used below its caller, read back
// after it returns: none of the result's words may remain there, and no
// frame may reach deeper than the part its entry point overwrites.
[[gnu::noinline]] void multiply_for_residue(int which, JacobianPoint *r, const U256 *k,
                                            const AffinePoint *q) {
  if (which == 0) {
    point_mul_base_jacobian(r, k);
  } else {
    point_mul_jacobian(r, q, k);
  }
}

[[gnu::noinline]] bool stack_below_holds(const uint64_t *words, size_t count) {
  uint64_t area[2048];  // 16 KiB of the frames the call above left behind
  __asm__ __volatile__("" : : "r"(area) : "memory");
  bool found = false;
  for (uint64_t v : area) {
    for (size_t i = 0; i < count; ++i) found |= v == words[i];
  }
  return found;
}

// Called twice from one caller, so both calls have the same frame: the
// first fills 16 KiB of stack with a pattern; the second, after the
// multiplication, returns how far below the top of that area, looking no
// deeper than `floor` bytes, the deepest word lies that is neither the
// pattern nor zero (0 if none).
constexpr uint64_t kStackPaint = 0x5a5aa5a5c3c33c3cULL;
[[gnu::noinline]] size_t paint_or_probe_stack(bool paint, size_t floor) {
  uint64_t area[2048];
  __asm__ __volatile__("" : : "r"(area) : "memory");
  constexpr size_t kWords = sizeof area / 8;
  size_t depth = 0;
  for (size_t i = 0; i < kWords; ++i) {
    if (paint) {
      area[i] = kStackPaint;
    } else if ((kWords - i) * 8 <= floor && depth == 0 && area[i] != kStackPaint && area[i] != 0) {
      depth = (kWords - i) * 8;
    }
  }
  __asm__ __volatile__("" : : "r"(area) : "memory");
  return depth;
}

TEST(Sm2Point, SecretMultiplicationsClearTheStackTheyUse) {
#if defined(__SANITIZE_ADDRESS__)
  // Redzones around every local make the instrumented frames deeper than
  // the stack the multiplications overwrite; the plain build's fit.
  GTEST_SKIP() << "frames laid out by the address sanitizer";
#endif
  // The first k*G builds the base tables, in a deep frame of public data.
  const U256 k = random_u256(), q_scalar = random_u256();
  AffinePoint q;
  point_mul_base(&q, &q_scalar);
  // The frames between this one and the overwritten part (the test's and
  // the entry point's) and the clearing function's own frame, whose lowest
  // words some compilers fill with its frame record, stay out of the
  // depth check.
  constexpr size_t kSlack = 512;
  for (int which : {0, 1}) {
    SCOPED_TRACE(which == 0 ? "k*G" : "k*Q");
    const size_t stack = which == 0 ? kMulBaseStack : kMulStack;
    paint_or_probe_stack(true, 0);
    JacobianPoint r;
    multiply_for_residue(which, &r, &k, &q);
    const size_t depth = paint_or_probe_stack(false, kMaxStackScrub - kSlack);
    EXPECT_LE(depth, stack + kSlack);
    uint64_t words[12];
    std::memcpy(words, &r, sizeof words);
    EXPECT_FALSE(stack_below_holds(words, 12));
  }
}
