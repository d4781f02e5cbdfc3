// The variants of SM2's field arithmetic and the one place that picks
// among them.
//
// A variant is a class of static members on four-limb values:
//   mul_p(r, a, b), sqr_p(r, a)   Montgomery products modulo p (R = 2^256)
//   mul_n(r, a, b)                Montgomery product modulo n
// PortableField runs everywhere; AdxField (MULX with the ADCX/ADOX carry
// chains) on x86-64 processors with BMI2 and ADX; Arm64Field (MUL/UMULH with
// ADDS/ADCS chains) on every 64-bit Arm processor. All give the same bytes.
//
// The choice is a record of crypto/dispatch.h, made from crypto/cpu_features
// while the library loads; tests and benchmarks may select another by name.
// A field multiplication is too short for a call through a pointer, so
// with_field(body) reads the record in use and calls body(Variant{}) with
// the variant's class, which the compiler inlines: a routine written as a
// generic lambda (or a template on the variant) runs whole on one variant,
// and nothing else names a variant. Before the choice is made, with_field
// runs the portable code.
//
// Adding a variant: write its class, its record with a supported() check
// (field.cpp), list the record ahead of the portable one, and add its case
// to with_field.
#pragma once

#include <cstdint>

#include "crypto/dispatch.h"
#include "crypto/sm2/field_adx.h"
#include "crypto/sm2/field_arm64.h"
#include "crypto/sm2/field_ops.h"

namespace vn::crypto::sm2 {

struct FieldImpl {
  const char *name;
  bool (*supported)();
};
extern Dispatch<FieldImpl> field_dispatch;
extern const FieldImpl field_portable_impl;

// Plain C++ on 128-bit products (field.cpp).
struct PortableField {
  static void mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]);
  static void sqr_p(uint64_t r[4], const uint64_t a[4]);
  static void mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]);
};

#if defined(__x86_64__)
extern const FieldImpl field_adx_impl;

struct AdxField {
  // n's limbs, then -n^-1 mod 2^64, as the MULX code reads them.
  static constexpr uint64_t kOrder[5] = {field::kN[0], field::kN[1], field::kN[2],
                                         field::kN[3], field::kN0};
  static void mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
    adx::mont_mul_p(r, a, b);
  }
  static void sqr_p(uint64_t r[4], const uint64_t a[4]) { adx::mont_sqr_p(r, a); }
  static void mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
    uint64_t t[5];
    adx::mont_mul_ord(t, a, b, kOrder);
    field::reduce_once(r, t, t[4], field::kN);
  }
};
#elif defined(__aarch64__)
extern const FieldImpl field_arm64_impl;

struct Arm64Field {
  static constexpr arm64::OrderConstants kOrder = {
      {field::kN[0], field::kN[1], field::kN[2], field::kN[3]}, field::kN0};
  [[gnu::always_inline]] static void mul_p(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
    arm64::mont_mul_p(r, a, b);
  }
  [[gnu::always_inline]] static void sqr_p(uint64_t r[4], const uint64_t a[4]) { arm64::mont_sqr_p(r, a); }
  static void mul_n(uint64_t r[4], const uint64_t a[4], const uint64_t b[4]) {
    arm64::mont_mul_n(r, a, b, kOrder);
  }
};
#endif

// body(Variant{}) for the variant in use. VN_SM2_ADX_ALWAYS (a test
// configuration of field.cpp only) fixes the MULX/ADX code at compile time.
template <class Body>
[[gnu::always_inline]] inline decltype(auto) with_field(Body &&body) {
#if defined(__x86_64__) && defined(VN_SM2_ADX_ALWAYS)
  return body(AdxField{});
#else
  [[maybe_unused]] const FieldImpl *const impl = field_dispatch.current_or_null();
#if defined(__x86_64__)
  if (impl == &field_adx_impl) return body(AdxField{});
#elif defined(__aarch64__)
  if (__builtin_expect(impl == &field_arm64_impl, 1)) return body(Arm64Field{});
#endif
  return body(PortableField{});
#endif
}

}  // namespace vn::crypto::sm2
