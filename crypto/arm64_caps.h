// Arm64 processor features from the kernel's auxiliary vector.
#pragma once

#if defined(__aarch64__)

#include <sys/auxv.h>

namespace arm64 {

// Bits of AT_HWCAP (Linux arm64 ABI).
constexpr unsigned long kAes = 1ul << 3;
constexpr unsigned long kSha2 = 1ul << 6;
constexpr unsigned long kSm3 = 1ul << 18;
constexpr unsigned long kSm4 = 1ul << 19;

inline bool has(unsigned long bits) { return (getauxval(AT_HWCAP) & bits) == bits; }

}  // namespace arm64

#endif
