/*
 * Detects processor features once per process and returns the same cached snapshot from
 * cpu_features. On x86-64 it combines CPUID leaves 1 and 7 with XCR0, so AVX2 and AVX-512 count
 * only when the kernel saves their register state. On arm64 it reads the kernel's HWCAP bits. On
 * other processors every field stays false.
 */
#include "crypto/cpu_features.h"

#if defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__)
#include <sys/auxv.h>
#endif

namespace vn::crypto {

namespace {

constexpr bool bit(unsigned word, int n) { return ((word >> n) & 1) != 0; }

#if defined(__x86_64__)

// XCR0: which register states the kernel saves on a context switch.
unsigned long long xcr0() {
  unsigned lo = 0, hi = 0;
  __asm__ __volatile__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<unsigned long long>(hi) << 32) | lo;
}

CpuFeatures detect() {
  CpuFeatures f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // When leaf 1 is unavailable, every feature stays false.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.ssse3 = bit(c, 9);
  f.sse41 = bit(c, 19);
  f.aesni = bit(c, 25);
  const bool osxsave = bit(c, 27), avx = bit(c, 28);
  const unsigned long long xcr = osxsave ? xcr0() : 0;
  // XCR0 bits 1 and 2 cover the XMM and YMM state.
  const bool ymm_saved = avx && (xcr & 0x6) == 0x6;      // SSE and AVX state
  // XCR0 bits 5 to 7 cover the opmask registers and the upper ZMM state.
  const bool zmm_saved = ymm_saved && (xcr & 0xe0) == 0xe0;  // opmask, ZMM halves
  // The remaining flags need leaf 7; without it, only the leaf-1 features are set.
  if (__get_cpuid_max(0, nullptr) < 7) return f;
  __cpuid_count(7, 0, a, b, c, d);
  // Bits 3 and 8 are BMI1 and BMI2; both are required.
  f.bmi2 = bit(b, 3) && bit(b, 8);
  f.adx = bit(b, 19);
  f.sha = bit(b, 29);
  f.gfni = bit(c, 8);
  f.avx2 = ymm_saved && bit(b, 5);
  f.avx512f = zmm_saved && bit(b, 16);
  f.avx512bw = zmm_saved && bit(b, 30);
  f.avx512vl = zmm_saved && bit(b, 31);
  f.avx512vbmi = zmm_saved && bit(c, 1);
  return f;
}

#elif defined(__aarch64__)

CpuFeatures detect() {
  // Bits of AT_HWCAP in the Linux arm64 ABI.
  const unsigned long hwcap = getauxval(AT_HWCAP);
  CpuFeatures f;
  f.arm_aes = bit(static_cast<unsigned>(hwcap), 3);
  f.arm_sha2 = bit(static_cast<unsigned>(hwcap), 6);
  f.arm_sm3 = bit(static_cast<unsigned>(hwcap), 18);
  f.arm_sm4 = bit(static_cast<unsigned>(hwcap), 19);
  return f;
}

#else

CpuFeatures detect() { return {}; }

#endif

}  // namespace

const CpuFeatures &cpu_features() {
  static const CpuFeatures features = detect();
  return features;
}

}  // namespace vn::crypto
