// SHA-256 (FIPS 180-4), one-shot. Internal.
//
// The compression runs behind one dispatch chosen at run time: portable
// code, x86-64 SHA extensions, ARMv8 SHA-2 instructions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dispatch.h"

namespace vn::crypto {

struct Sha256Impl {
  const char *name;
  bool (*supported)();
  // Compresses `blocks` 64-byte blocks into the eight state words.
  void (*compress)(uint32_t state[8], const unsigned char *data, size_t blocks);
};

void sha256_digest(const unsigned char *data, uint64_t len, unsigned char out[32]);

// The implementations, fastest first, and the one in use (crypto/dispatch.h).
extern Dispatch<Sha256Impl> sha256_dispatch;
inline const Sha256Impl *sha256_impl() { return sha256_dispatch.current(); }

extern const Sha256Impl sha256_portable_impl;
#if defined(__x86_64__)
extern const Sha256Impl sha256_shani_impl;
#endif
#if defined(__aarch64__)
extern const Sha256Impl sha256_armv8_impl;
#endif

}  // namespace vn::crypto
