// SM4 with tables that fold the S-box and the linear transform L into four
// lookups per round; two blocks go side by side to hide the lookup latency.
// The lookups are indexed by key and data bytes, so this is only the
// fallback for processors with none of the vector or SM4 instructions.
#include "crypto/sm4/sm4.h"
#include "crypto/sm4/sm4_common.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/data_symbols.h"

namespace vn::crypto {

namespace {

using sm4::t_round;

void crypt(const uint32_t rk[32], const unsigned char *in, unsigned char *out,
           size_t blocks) {
  for (; blocks >= 2; blocks -= 2, in += 32, out += 32) {
    uint32_t a0 = load_be(in), a1 = load_be(in + 4), a2 = load_be(in + 8), a3 = load_be(in + 12);
    uint32_t b0 = load_be(in + 16), b1 = load_be(in + 20), b2 = load_be(in + 24), b3 = load_be(in + 28);
    for (int r = 0; r < 32; r += 4) {
      a0 ^= t_round(a1 ^ a2 ^ a3 ^ rk[r]);
      b0 ^= t_round(b1 ^ b2 ^ b3 ^ rk[r]);
      a1 ^= t_round(a2 ^ a3 ^ a0 ^ rk[r + 1]);
      b1 ^= t_round(b2 ^ b3 ^ b0 ^ rk[r + 1]);
      a2 ^= t_round(a3 ^ a0 ^ a1 ^ rk[r + 2]);
      b2 ^= t_round(b3 ^ b0 ^ b1 ^ rk[r + 2]);
      a3 ^= t_round(a0 ^ a1 ^ a2 ^ rk[r + 3]);
      b3 ^= t_round(b0 ^ b1 ^ b2 ^ rk[r + 3]);
    }
    store_be(out, a3); store_be(out + 4, a2); store_be(out + 8, a1); store_be(out + 12, a0);
    store_be(out + 16, b3); store_be(out + 20, b2); store_be(out + 24, b1); store_be(out + 28, b0);
  }
  if (blocks == 1) {
    uint32_t a0 = load_be(in), a1 = load_be(in + 4), a2 = load_be(in + 8), a3 = load_be(in + 12);
    for (int r = 0; r < 32; r += 4) {
      a0 ^= t_round(a1 ^ a2 ^ a3 ^ rk[r]);
      a1 ^= t_round(a2 ^ a3 ^ a0 ^ rk[r + 1]);
      a2 ^= t_round(a3 ^ a0 ^ a1 ^ rk[r + 2]);
      a3 ^= t_round(a0 ^ a1 ^ a2 ^ rk[r + 3]);
    }
    store_be(out, a3); store_be(out + 4, a2); store_be(out + 8, a1); store_be(out + 12, a0);
  }
}

void expand(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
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

// Key schedule and cipher rounds of N blocks interleaved.
template <int N>
void encrypt_fused(const unsigned char key[16], const unsigned char *in, unsigned char *out) {
  using sm4::t_key;
  uint32_t k[4];
  for (int i = 0; i < 4; ++i) k[i] = load_be(key + 4 * i) ^ FK[i];
  uint32_t x[N][4];
  for (int b = 0; b < N; ++b) {
    for (int i = 0; i < 4; ++i) x[b][i] = load_be(in + 16 * b + 4 * i);
  }
  for (int i = 0; i < 32; i += 4) {
    for (int j = 0; j < 4; ++j) {
      k[j] ^= t_key(k[(j + 1) & 3] ^ k[(j + 2) & 3] ^ k[(j + 3) & 3] ^ CK[i + j]);
      for (int b = 0; b < N; ++b) {
        x[b][j] ^= t_round(x[b][(j + 1) & 3] ^ x[b][(j + 2) & 3] ^ x[b][(j + 3) & 3] ^ k[j]);
      }
    }
  }
  for (int b = 0; b < N; ++b) {
    for (int i = 0; i < 4; ++i) store_be(out + 16 * b + 4 * i, x[b][3 - i]);
  }
  secure_wipe(x, sizeof x);
  secure_wipe(k, sizeof k);
}

void expand_and_crypt(const unsigned char key[16], const unsigned char *in, unsigned char *out,
                      size_t blocks) {
  uint32_t rk[32];
  expand(key, rk, false);
  crypt(rk, in, out, blocks);
  secure_wipe(rk, sizeof rk);
}

// How far below each entry's frame its callees leave states and round
// keys, measured with GCC 12 (x86-64; arm64 keeps all but the fused forms'
// 128 bytes in registers): each entry clears that much afterwards. crypt
// 144 bytes, the fused forms 144, the key schedule with crypt 336 (its
// round keys and crypt's frame). The key schedule alone keeps its words in
// registers and writes only the caller's round keys.
constexpr size_t kCryptStack = 144;
constexpr size_t kFusedStack = 144;
constexpr size_t kExpandCryptStack = 336;

void encrypt_with_key(const unsigned char key[16], const unsigned char *in, unsigned char *out,
                      size_t blocks) {
  if (blocks == 1) return scrubbed<encrypt_fused<1>, kFusedStack>(key, in, out);
  if (blocks == 2) return scrubbed<encrypt_fused<2>, kFusedStack>(key, in, out);
  scrubbed<expand_and_crypt, kExpandCryptStack>(key, in, out, blocks);
}

bool always() { return true; }

}  // namespace

const Sm4Impl sm4_portable_impl = {"portable", always, scrubbed<crypt, kCryptStack>, expand,
                                    encrypt_with_key};

}  // namespace vn::crypto
