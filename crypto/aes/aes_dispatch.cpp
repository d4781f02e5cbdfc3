/*
 * Collects the AES implementations built for this architecture, with the portable one last, into
 * aes_dispatch, and forwards each aes128_ wrapper to the implementation that aes_impl() returns at
 * that call.
 */
#include "crypto/aes/aes.h"

namespace vn::crypto {

namespace {

// The portable entry's supported() always returns true, so every build has one usable entry.
const AesImpl *const kImpls[] = {
#if defined(__x86_64__)
    &aes_aesni_impl,
#endif
#if defined(__aarch64__)
    &aes_armv8_impl,
#endif
    &aes_portable_impl,
};

}  // namespace

constinit Dispatch<AesImpl> aes_dispatch{kImpls};

void aes128_expand(const unsigned char key[16], AesSchedule *s, bool decrypt) {
  aes_impl()->expand(key, s, decrypt);
}
void aes128_encrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks) {
  aes_impl()->encrypt(s, in, out, blocks);
}
void aes128_decrypt(const AesSchedule *s, const unsigned char *in,
                    unsigned char *out, size_t blocks) {
  aes_impl()->decrypt(s, in, out, blocks);
}

}  // namespace vn::crypto
