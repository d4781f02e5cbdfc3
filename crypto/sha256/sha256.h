// SHA-256 (FIPS 180-4), one-shot. Internal.
//
// The compression runs behind one dispatch chosen at run time: portable
// code, x86-64 SHA extensions, ARMv8 SHA-2 instructions.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sha256Impl {
  const char *name;
  bool (*supported)();
  // Compresses `blocks` 64-byte blocks into the eight state words.
  void (*compress)(uint32_t state[8], const unsigned char *data, size_t blocks);
};

void sha256_digest(const unsigned char *data, uint64_t len, unsigned char out[32]);
// SHA-256 of the data as 64 lowercase hexadecimal characters, no terminator.
void sha256_hex(const unsigned char *data, uint64_t len, char out[64]);

const Sha256Impl *sha256_impl();
int sha256_impl_names(const char **names, int max);
bool sha256_use_impl(const char *name);

extern const Sha256Impl sha256_portable_impl;
#if defined(__x86_64__)
extern const Sha256Impl sha256_shani_impl;
#endif
#if defined(__aarch64__)
extern const Sha256Impl sha256_armv8_impl;
#endif
