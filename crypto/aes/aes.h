// AES-128 (FIPS 197) for the content codec. Internal.
//
// The key is expanded once per call into an AesSchedule on the caller's
// stack; nothing is kept between calls, so any number of threads may run
// AES at once. Several implementations (portable tables, x86-64 AES-NI,
// ARMv8 AES instructions) sit behind one dispatch chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/dispatch.h"

namespace vn::crypto {

// Round keys as bytes in FIPS 197 order. `dec` holds the keys of the
// equivalent inverse cipher: enc[10], InvMixColumns(enc[9..1]), enc[0].
struct AesSchedule {
  alignas(16) unsigned char enc[176];
  alignas(16) unsigned char dec[176];
};

struct AesImpl {
  const char *name;
  bool (*supported)();
  // Fills s->enc, and s->dec as well when `decrypt` is true.
  void (*expand)(const unsigned char key[16], AesSchedule *s, bool decrypt);
  // ECB over `blocks` 16-byte blocks; in and out may be the same buffer.
  void (*encrypt)(const AesSchedule *s, const unsigned char *in,
                  unsigned char *out, size_t blocks);
  void (*decrypt)(const AesSchedule *s, const unsigned char *in,
                  unsigned char *out, size_t blocks);
};

// The implementations, fastest first, and the one in use (crypto/dispatch.h).
extern Dispatch<AesImpl> aes_dispatch;
inline const AesImpl *aes_impl() { return aes_dispatch.current(); }

// Convenience wrappers over the selected implementation.
void aes128_expand(const unsigned char key[16], AesSchedule *s, bool decrypt);
void aes128_encrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks);
void aes128_decrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks);

// Implementations, for the dispatch.
extern const AesImpl aes_portable_impl;
#if defined(__x86_64__)
extern const AesImpl aes_aesni_impl;
#endif
#if defined(__aarch64__)
extern const AesImpl aes_armv8_impl;
#endif

}  // namespace vn::crypto
