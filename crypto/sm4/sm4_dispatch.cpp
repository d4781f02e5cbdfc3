/*
 * Selects the SM4 implementation at run time from kImpls, listed in the order sm4.h calls fastest
 * first, and routes sm4_expand, sm4_crypt and sm4_encrypt_with_key to it. For encryption under a
 * fresh key, the record's combined path runs when it has one. Otherwise the key is expanded into a
 * local schedule, the text is enciphered with crypt, and the schedule is wiped.
 */
#include "crypto/dispatch.h"
#include "crypto/sm4/sm4.h"
#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

const Sm4Impl *const kImpls[] = {
#if defined(__x86_64__)
    &sm4_gfni_avx512_impl,
    &sm4_gfni_avx2_impl,
    &sm4_gfni_impl,
    &sm4_aesni_impl,
#endif
#if defined(__aarch64__)
    &sm4_armv8_impl,
    &sm4_neon_impl,
#endif
    &sm4_portable_impl,
};

}  // namespace

constinit Dispatch<Sm4Impl> sm4_dispatch{kImpls};

// An implementation without its own key schedule takes the portable one.
void sm4_expand(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
  const Sm4Impl *impl = sm4_impl();
  (impl->expand != nullptr ? impl->expand : sm4_portable_impl.expand)(key, rk, decrypt);
}

void sm4_crypt(const uint32_t rk[32], const unsigned char *in,
               unsigned char *out, size_t blocks) {
  sm4_impl()->crypt(rk, in, out, blocks);
}

void sm4_encrypt_with_key(const unsigned char key[16], const unsigned char *in,
                          unsigned char *out, size_t blocks) {
  const Sm4Impl *impl = sm4_impl();
  // A combined path needs no round keys in this frame.
  if (impl->encrypt_with_key != nullptr) return impl->encrypt_with_key(key, in, out, blocks);
  uint32_t rk[32];
  (impl->expand != nullptr ? impl->expand : sm4_portable_impl.expand)(key, rk, false);
  impl->crypt(rk, in, out, blocks);
  secure_wipe(rk, sizeof rk);
}

}  // namespace vn::crypto
