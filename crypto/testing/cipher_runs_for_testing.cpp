// Block and CBC runs of AES and SM4 with the key given at every call, for
// the known-answer tests. The library itself reaches the ciphers through
// the codec (crypto/codec.cpp); these are built into the test library only.
#include "crypto/testing/cipher_runs_for_testing.h"

#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/secure_memory.h"
#include "crypto/sm4/sm4.h"

namespace vn::crypto {

namespace {

// SM4 in ECB over len / 16 whole blocks. Encryption takes the entry that schedules the key itself.
// Decryption needs the round keys in reverse order, so it expands them with decrypt set and runs
// the shared rounds.
void ecb_run(const unsigned char *key, const unsigned char *in,
             unsigned char *out, int len, bool decrypt) {
  // A null key or a len under 16 writes nothing. For len 40, two blocks run and the last 8 bytes
  // of out stay untouched.
  if (key == nullptr || len < 16) return;
  if (!decrypt) return sm4_encrypt_with_key(key, in, out, static_cast<size_t>(len) / 16);
  uint32_t rk[32];
  sm4_expand(key, rk, decrypt);
  sm4_crypt(rk, in, out, static_cast<size_t>(len) / 16);
  // The round keys are cleared before returning; secure_wipe keeps these stores even though rk is
  // dead after them.
  secure_wipe(rk, sizeof rk);
}

}  // namespace

void aes_encrypt_block_for_testing(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len) {
  if (key == nullptr || len < 16) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, false);
  // The block is copied to out first and enciphered in place there, so in and out may be the same
  // buffer; memmove allows the overlap.
  std::memmove(out, in, 16);
  impl->encrypt(&s, out, out, 1);
  secure_wipe(&s, sizeof s);
}

void aes_decrypt_block_for_testing(const unsigned char *in, const unsigned char *key,
                       unsigned char *out, uint32_t len) {
  if (key == nullptr || len < 16) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, true);
  std::memmove(out, in, 16);
  impl->decrypt(&s, out, out, 1);
  secure_wipe(&s, sizeof s);
}

void aes_cbc_encrypt_blocks_for_testing(unsigned char *out, unsigned char *in, uint32_t len,
                            const unsigned char *key, const unsigned char *iv) {
  if (key == nullptr || iv == nullptr) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, false);
  const unsigned char *chain = iv;
  // Stops at the last whole block: for len 40, i takes 0 and 16 only.
  for (uint32_t i = 0; i + 16 <= len; i += 16) {
    for (int j = 0; j < 16; ++j) in[i + j] ^= chain[j];
    impl->encrypt(&s, in + i, out + i, 1);
    // The next block chains from the ciphertext just written, read back from out.
    chain = out + i;
  }
  secure_wipe(&s, sizeof s);
}

void aes_cbc_decrypt_blocks_for_testing(unsigned char *out, const unsigned char *in,
                            uint32_t len, const unsigned char *key,
                            const unsigned char *iv) {
  if (key == nullptr || iv == nullptr) return;
  const AesImpl *impl = aes_impl();
  AesSchedule s;
  impl->expand(key, &s, true);
  unsigned char chain[16], next[16];
  std::memcpy(chain, iv, 16);
  for (uint32_t i = 0; i + 16 <= len; i += 16) {
    // The ciphertext is saved before deciphering, because when in and out are the same buffer the
    // decryption overwrites the chaining value the following block needs.
    std::memcpy(next, in + i, 16);
    impl->decrypt(&s, in + i, out + i, 1);
    for (int j = 0; j < 16; ++j) out[i + j] ^= chain[j];
    std::memcpy(chain, next, 16);
  }
  secure_wipe(&s, sizeof s);
}

void sm4_encrypt_blocks_for_testing(const unsigned char *key, const unsigned char *in,
                        unsigned char *out, int len) {
  ecb_run(key, in, out, len, false);
}

void sm4_decrypt_blocks_for_testing(const unsigned char *key, const unsigned char *in,
                        unsigned char *out, int len) {
  ecb_run(key, in, out, len, true);
}

void sm4_cbc_encrypt_blocks_for_testing(const unsigned char *key, const unsigned char *iv,
                            const unsigned char *in, unsigned char *out,
                            int len) {
  if (key == nullptr || iv == nullptr || len < 16) return;
  uint32_t rk[32];
  // The round keys are expanded once, then crypt runs one block per call, since each block depends
  // on the ciphertext before it.
  sm4_expand(key, rk, false);
  const Sm4Impl *impl = sm4_impl();
  unsigned char block[16];
  const unsigned char *chain = iv;
  for (int i = 0; i + 16 <= len; i += 16) {
    // Xoring into a local block leaves the caller's input unchanged, unlike the AES encryption
    // run.
    for (int j = 0; j < 16; ++j) block[j] = in[i + j] ^ chain[j];
    impl->crypt(rk, block, out + i, 1);
    chain = out + i;
  }
  secure_wipe(rk, sizeof rk);
  secure_wipe(block, sizeof block);
}

void sm4_cbc_decrypt_blocks_for_testing(const unsigned char *key, const unsigned char *iv,
                            const unsigned char *in, unsigned char *out,
                            int len) {
  if (key == nullptr || iv == nullptr || len < 16) return;
  uint32_t rk[32];
  // With decrypt set the round keys come out reversed, so the same crypt routine deciphers.
  sm4_expand(key, rk, true);
  const Sm4Impl *impl = sm4_impl();
  unsigned char chain[16], next[16];
  std::memcpy(chain, iv, 16);
  for (int i = 0; i + 16 <= len; i += 16) {
    // Saved for the same reason as in the AES decryption run: out may alias in.
    std::memcpy(next, in + i, 16);
    impl->crypt(rk, in + i, out + i, 1);
    for (int j = 0; j < 16; ++j) out[i + j] ^= chain[j];
    std::memcpy(chain, next, 16);
  }
  secure_wipe(rk, sizeof rk);
}

}  // namespace vn::crypto
