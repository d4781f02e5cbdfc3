#include <cstring>

#include "crypto/dispatch.h"
#include "crypto/sm4/sm4.h"
#include "crypto/sm4/sm4_common.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/data_symbols.h"

namespace vn::crypto {

namespace {

const Sm4Impl *const kImpls[] = {
#if defined(__x86_64__)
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

void sm4_expand(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
  if (const Sm4Impl *impl = sm4_impl(); impl->expand != nullptr) {
    return impl->expand(key, rk, decrypt);
  }
  uint32_t k0 = load_be(key) ^ FK[0], k1 = load_be(key + 4) ^ FK[1];
  uint32_t k2 = load_be(key + 8) ^ FK[2], k3 = load_be(key + 12) ^ FK[3];
  for (int i = 0; i < 32; i += 4) {
    k0 ^= sm4::t_key(k1 ^ k2 ^ k3 ^ CK[i]);
    k1 ^= sm4::t_key(k2 ^ k3 ^ k0 ^ CK[i + 1]);
    k2 ^= sm4::t_key(k3 ^ k0 ^ k1 ^ CK[i + 2]);
    k3 ^= sm4::t_key(k0 ^ k1 ^ k2 ^ CK[i + 3]);
    const uint32_t ks[4] = {k0, k1, k2, k3};
    for (int j = 0; j < 4; ++j) rk[decrypt ? 31 - (i + j) : i + j] = ks[j];
  }
}

void sm4_crypt(const uint32_t rk[32], const unsigned char *in,
               unsigned char *out, size_t blocks) {
  sm4_impl()->crypt(rk, in, out, blocks);
}

namespace {

// Key schedule and cipher rounds of N blocks interleaved.
template <int N>
void encrypt_fused(const unsigned char key[16], const unsigned char *in, unsigned char *out) {
  using sm4::t_key;
  using sm4::t_round;
  uint32_t k0 = load_be(key) ^ FK[0], k1 = load_be(key + 4) ^ FK[1];
  uint32_t k2 = load_be(key + 8) ^ FK[2], k3 = load_be(key + 12) ^ FK[3];
  uint32_t x[N][4];
  for (int b = 0; b < N; ++b) {
    for (int i = 0; i < 4; ++i) x[b][i] = load_be(in + 16 * b + 4 * i);
  }
  for (int i = 0; i < 32; i += 4) {
    k0 ^= t_key(k1 ^ k2 ^ k3 ^ CK[i]);
    for (int b = 0; b < N; ++b) x[b][0] ^= t_round(x[b][1] ^ x[b][2] ^ x[b][3] ^ k0);
    k1 ^= t_key(k2 ^ k3 ^ k0 ^ CK[i + 1]);
    for (int b = 0; b < N; ++b) x[b][1] ^= t_round(x[b][2] ^ x[b][3] ^ x[b][0] ^ k1);
    k2 ^= t_key(k3 ^ k0 ^ k1 ^ CK[i + 2]);
    for (int b = 0; b < N; ++b) x[b][2] ^= t_round(x[b][3] ^ x[b][0] ^ x[b][1] ^ k2);
    k3 ^= t_key(k0 ^ k1 ^ k2 ^ CK[i + 3]);
    for (int b = 0; b < N; ++b) x[b][3] ^= t_round(x[b][0] ^ x[b][1] ^ x[b][2] ^ k3);
  }
  for (int b = 0; b < N; ++b) {
    for (int i = 0; i < 4; ++i) store_be(out + 16 * b + 4 * i, x[b][3 - i]);
  }
  secure_wipe(x, sizeof x);
}

}  // namespace

void sm4_encrypt_with_key(const unsigned char key[16], const unsigned char *in,
                          unsigned char *out, size_t blocks) {
  const Sm4Impl *impl = sm4_impl();
  uint32_t rk[32];
  if (impl->expand != nullptr) {
    // A path with its own key schedule keeps short texts off the tables too.
    impl->expand(key, rk, false);
  } else {
    if (blocks == 1) return encrypt_fused<1>(key, in, out);
    if (blocks == 2) return encrypt_fused<2>(key, in, out);
    sm4_expand(key, rk, false);
  }
  impl->crypt(rk, in, out, blocks);
  secure_wipe(rk, sizeof rk);
}

}  // namespace vn::crypto
