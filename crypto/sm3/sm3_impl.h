// The SM3 compression behind one dispatch chosen at run time: portable
// code, x86-64 BMI2 and AVX-512 variants, ARMv8.2 SM3 instructions, AArch64
// general-register assembly. The steps of crypto/sm3.h run on the selected
// one. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dispatch.h"

namespace vn::crypto {

struct Sm3Impl {
  const char *name;
  bool (*supported)();
  // Compresses `blocks` 64-byte blocks into the eight state words.
  void (*compress)(uint32_t state[8], const unsigned char *data, size_t blocks);
};

// The implementations, fastest first, and the one in use (crypto/dispatch.h).
extern Dispatch<Sm3Impl> sm3_dispatch;
inline const Sm3Impl *sm3_impl() { return sm3_dispatch.current(); }

extern const Sm3Impl sm3_portable_impl;
#if defined(__x86_64__)
extern const Sm3Impl sm3_bmi2_impl;
extern const Sm3Impl sm3_avx512_impl;
#endif
#if defined(__aarch64__)
extern const Sm3Impl sm3_armv8_impl;
extern const Sm3Impl sm3_arm64_impl;
#endif

}  // namespace vn::crypto
