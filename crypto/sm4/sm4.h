// SM4 (GB/T 32907) for the content codec and the package index. Internal.
//
// Round keys live in the caller's storage and are computed once per call;
// several implementations (portable tables, x86-64 AES-NI, GFNI with SSSE3,
// AVX2 or AVX-512VL encodings, ARMv8 SM4 instructions, NEON) sit behind one
// dispatch chosen at run time.
// The vector and instruction paths run the key schedule and every text
// length in constant time; the table path is the fallback for processors
// with none of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dispatch.h"

namespace vn::crypto {

struct Sm4Impl {
  const char *name;
  bool (*supported)();
  // ECB over `blocks` 16-byte blocks with 32 round keys, in the order they
  // are applied (decryption passes the reversed schedule); in and out may
  // be the same buffer.
  void (*crypt)(const uint32_t rk[32], const unsigned char *in,
                unsigned char *out, size_t blocks);
  // The path's own constant-time key schedule (same contract as
  // sm4_expand), through the same S-box as its rounds; null where the
  // portable table schedule serves.
  void (*expand)(const unsigned char key[16], uint32_t rk[32], bool decrypt) = nullptr;
  // expand and crypt in one, for paths that run the key schedule and the
  // rounds of short texts side by side; null where expand and crypt serve.
  void (*encrypt_with_key)(const unsigned char key[16], const unsigned char *in,
                           unsigned char *out, size_t blocks) = nullptr;
};

// Round keys of `key` (16 bytes), reversed for decryption.
void sm4_expand(const unsigned char key[16], uint32_t rk[32], bool decrypt);
// ECB over whole blocks with the selected implementation.
void sm4_crypt(const uint32_t rk[32], const unsigned char *in,
               unsigned char *out, size_t blocks);

// Expands `key` and enciphers `blocks` blocks. Short texts, the common
// size, run the key schedule and the rounds side by side as independent
// chains, which halves their latency.
void sm4_encrypt_with_key(const unsigned char key[16], const unsigned char *in,
                          unsigned char *out, size_t blocks);

// The implementations, fastest first, and the one in use (crypto/dispatch.h).
extern Dispatch<Sm4Impl> sm4_dispatch;
inline const Sm4Impl *sm4_impl() { return sm4_dispatch.current(); }

extern const Sm4Impl sm4_portable_impl;
#if defined(__x86_64__)
extern const Sm4Impl sm4_aesni_impl;
extern const Sm4Impl sm4_gfni_impl;
extern const Sm4Impl sm4_gfni_avx512_impl;
extern const Sm4Impl sm4_gfni_avx2_impl;
#endif
#if defined(__aarch64__)
extern const Sm4Impl sm4_armv8_impl;
extern const Sm4Impl sm4_neon_impl;
#endif

}  // namespace vn::crypto
