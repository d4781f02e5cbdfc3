// Skips the whole SM2 suite when the processor cannot run the MULX/ADX
// field code that this build of it uses unconditionally.
#include <cpuid.h>
#include <gtest/gtest.h>

namespace {

bool has_bmi2_and_adx() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 8)) != 0 && (b & (1u << 19)) != 0;
}

class RequireAdx : public testing::Environment {
 public:
  void SetUp() override {
    if (!has_bmi2_and_adx()) GTEST_SKIP() << "no BMI2/ADX on this processor";
  }
};

const auto *const kEnvironment = testing::AddGlobalTestEnvironment(new RequireAdx);

}  // namespace
