// The SM3 compression behind one dispatch chosen at run time: portable
// code, x86-64 BMI2 and AVX-512 variants, ARMv8.2 SM3 instructions. The
// steps of crypto/sm3.h run on the selected one. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sm3Impl {
  const char *name;
  bool (*supported)();
  // Compresses `blocks` 64-byte blocks into the eight state words.
  void (*compress)(uint32_t state[8], const unsigned char *data, size_t blocks);
};

const Sm3Impl *sm3_impl();
// Names of the implementations this machine runs, fastest first; returns
// how many there are.
int sm3_impl_names(const char **names, int max);
// Selects an implementation for the whole process (tests and benchmarks).
bool sm3_use_impl(const char *name);

extern const Sm3Impl sm3_portable_impl;
#if defined(__x86_64__)
extern const Sm3Impl sm3_bmi2_impl;
extern const Sm3Impl sm3_avx512_impl;
#endif
#if defined(__aarch64__)
extern const Sm3Impl sm3_armv8_impl;
#endif
