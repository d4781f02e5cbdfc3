#include <atomic>
#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/dispatch.h"
#include "crypto/wipe.h"

namespace {

const AesImpl *const kImpls[] = {
#if defined(__x86_64__)
    &aes_aesni_impl,
#endif
#if defined(__aarch64__)
    &aes_armv8_impl,
#endif
    &aes_portable_impl,
};

std::atomic<const AesImpl *> &current() {
  static std::atomic<const AesImpl *> impl{best_impl(kImpls)};
  return impl;
}

}  // namespace

const AesImpl *aes_impl() { return current().load(std::memory_order_relaxed); }

int aes_impl_names(const char **names, int max) {
  return impl_names(kImpls, names, max);
}

bool aes_use_impl(const char *name) { return use_impl(kImpls, current(), name); }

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

void aes_encrypt_block(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len) {
  if (key == nullptr || len < 16) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, false);
  std::memmove(out, in, 16);
  impl->encrypt(&s, out, out, 1);
  secure_wipe(&s, sizeof s);
}

void aes_decrypt_block(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len) {
  if (key == nullptr || len < 16) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, true);
  std::memmove(out, in, 16);
  impl->decrypt(&s, out, out, 1);
  secure_wipe(&s, sizeof s);
}

void aes_cbc_encrypt_blocks(unsigned char *out, unsigned char *in, uint32_t len,
                            const unsigned char *key, const unsigned char *iv) {
  if (key == nullptr || iv == nullptr) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, false);
  const unsigned char *chain = iv;
  for (uint32_t i = 0; i + 16 <= len; i += 16) {
    for (int j = 0; j < 16; ++j) in[i + j] ^= chain[j];
    impl->encrypt(&s, in + i, out + i, 1);
    chain = out + i;
  }
  secure_wipe(&s, sizeof s);
}

void aes_cbc_decrypt_blocks(unsigned char *out, const unsigned char *in,
                            uint32_t len, const unsigned char *key,
                            const unsigned char *iv) {
  if (key == nullptr || iv == nullptr) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, true);
  unsigned char chain[16], next[16];
  std::memcpy(chain, iv, 16);
  for (uint32_t i = 0; i + 16 <= len; i += 16) {
    std::memcpy(next, in + i, 16);
    impl->decrypt(&s, in + i, out + i, 1);
    for (int j = 0; j < 16; ++j) out[i + j] ^= chain[j];
    std::memcpy(chain, next, 16);
  }
  secure_wipe(&s, sizeof s);
}
