// SM2 chooses its field arithmetic and its table scan at run time. The
// suite runs once on the fastest paths, and once more (see
// tests/CMakeLists.txt) with VN_TEST_SM2_PATH naming the implementation to
// force on both, so that every path meets the same tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "native/crypto/impls.h"

namespace {

class ForcedSm2Path : public testing::Environment {
 public:
  void SetUp() override {
    const char *name = std::getenv("VN_TEST_SM2_PATH");
    if (name == nullptr) return;
    for (const Primitive *p : {&kSm2FieldPaths, &kSm2ScanPaths}) {
      ASSERT_TRUE(p->choice->use(name)) << p->what << " has no path " << name;
      ASSERT_EQ(std::string(p->choice->current_name()), name) << p->what;
    }
  }
};

[[maybe_unused]] testing::Environment *const kForced =
    testing::AddGlobalTestEnvironment(new ForcedSm2Path);

}  // namespace
