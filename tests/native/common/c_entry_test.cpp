#include "common/c_entry.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using vn::common::guard_c_entry;

// Whatever a body throws, the entry point returns its fallback; what it
// returns normally passes through, pointers included.
TEST(GuardCEntry, ExceptionsBecomeTheFallbackValue) {
  EXPECT_EQ(guard_c_entry(-8, [] { return 3; }), 3);
  EXPECT_EQ(guard_c_entry(-8, []() -> int { throw std::bad_alloc(); }), -8);
  EXPECT_EQ(guard_c_entry(-8, []() -> int { throw std::runtime_error("x"); }), -8);
  EXPECT_EQ(guard_c_entry(-8, []() -> int { throw 42; }), -8);

  static int target = 0;
  EXPECT_EQ(guard_c_entry(nullptr, [] { return &target; }), &target);
  EXPECT_EQ(guard_c_entry(nullptr, []() -> int * { throw std::bad_alloc(); }), nullptr);
  static_assert(noexcept(guard_c_entry(0, []() -> int { throw 1; })));
}

}  // namespace
