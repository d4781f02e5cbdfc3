// x86-64 processor features that __builtin_cpu_supports does not name in
// every compiler (clang 14 has no "sha"), read from CPUID directly.
#pragma once

#if defined(__x86_64__)

#include <cpuid.h>

namespace x86 {

// SHA extensions: CPUID leaf 7, sub-leaf 0, EBX bit 29.
inline bool has_sha() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b >> 29) & 1;
}

}  // namespace x86

#endif
