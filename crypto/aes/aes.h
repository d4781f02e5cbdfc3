// AES-128 (FIPS 197) for the content codec. Internal.
//
// The key is expanded once per call into an AesSchedule on the caller's
// stack; nothing is kept between calls, so any number of threads may run
// AES at once. Several implementations (portable tables, x86-64 AES-NI,
// ARMv8 AES instructions) sit behind one dispatch chosen at run time.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The implementation in use: the fastest one this processor runs, unless a
// test or benchmark chose another with aes_use_impl.
const AesImpl *aes_impl();
// Writes up to `max` names of the implementations this machine can run,
// fastest first, and returns how many there are.
int aes_impl_names(const char **names, int max);
// Selects an implementation by name for the whole process (tests and
// benchmarks only); false when this machine cannot run it.
bool aes_use_impl(const char *name);

// Convenience wrappers over the selected implementation.
void aes128_expand(const unsigned char key[16], AesSchedule *s, bool decrypt);
void aes128_encrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks);
void aes128_decrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks);

// Single-block and run operations with the key given at every call. The
// block operations copy `len` (16) bytes from in to out and encipher or
// decipher them there. The CBC runs work on `len` bytes (a multiple of 16;
// any rest is ignored), chaining block to block from `iv`; the encryption
// run leaves each input block xored with its chaining block, and the
// caller's vector is only read. A null key or vector does nothing.
void aes_encrypt_block(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len);
void aes_decrypt_block(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len);
void aes_cbc_encrypt_blocks(unsigned char *out, unsigned char *in,
                            uint32_t len, const unsigned char *key,
                            const unsigned char *iv);
void aes_cbc_decrypt_blocks(unsigned char *out, const unsigned char *in,
                            uint32_t len, const unsigned char *key,
                            const unsigned char *iv);

// Implementations, for the dispatch.
extern const AesImpl aes_portable_impl;
#if defined(__x86_64__)
extern const AesImpl aes_aesni_impl;
#endif
#if defined(__aarch64__)
extern const AesImpl aes_armv8_impl;
#endif
