// SM4 with the ARMv8.2 SM4E instruction (four rounds per instruction) and
// the key schedule with SM4EKEY (four round keys per instruction), both in
// constant time; independent blocks are interleaved to cover the latency.
#include "crypto/sm4/sm4.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "crypto/cpu_features.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/data_symbols.h"

namespace vn::crypto {

namespace {

template <int N>
inline void run_n(const uint32x4_t rk[8], const unsigned char *in, unsigned char *out) {
  uint32x4_t x[N];
  for (int i = 0; i < N; ++i) x[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(in + 16 * i)));
  for (int r = 0; r < 8; ++r) {
    for (int i = 0; i < N; ++i) x[i] = vsm4eq_u32(x[i], rk[r]);
  }
  for (int i = 0; i < N; ++i) {
    // The output is the last four words in reverse order.
    uint32x4_t y = vrev64q_u32(x[i]);
    y = vextq_u32(y, y, 2);
    vst1q_u8(out + 16 * i, vrev32q_u8(vreinterpretq_u8_u32(y)));
  }
}

// The round keys and the blocks' states may sit in this frame (the
// compiler keeps them on the stack rather than in registers): the entries
// below run it through scrubbed<>, which clears it after.
void crypt_rounds(const uint32_t rk32[32], const unsigned char *in, unsigned char *out,
                  size_t blocks) {
  uint32x4_t rk[8];
  for (int i = 0; i < 8; ++i) rk[i] = vld1q_u32(rk32 + 4 * i);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) run_n<8>(rk, in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) run_n<1>(rk, in, out);
}

// More than crypt_rounds' frame takes (256 bytes with GCC 12).
constexpr size_t kRoundsStack = 512;
constexpr auto crypt = scrubbed<crypt_rounds, kRoundsStack>;

void expand(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
  uint32x4_t k = veorq_u32(vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(key))), vld1q_u32(FK));
  for (int i = 0; i < 8; ++i) {
    k = vsm4ekeyq_u32(k, vld1q_u32(CK + 4 * i));
    if (decrypt) {
      // Four keys in reverse order, at the mirrored position.
      const uint32x4_t r = vrev64q_u32(k);
      vst1q_u32(rk + 28 - 4 * i, vextq_u32(r, r, 2));
    } else {
      vst1q_u32(rk + 4 * i, k);
    }
  }
}

void encrypt_with_key(const unsigned char key[16], const unsigned char *in, unsigned char *out,
                      size_t blocks) {
  uint32_t rk[32];
  expand(key, rk, false);
  crypt(rk, in, out, blocks);
  secure_wipe(rk, sizeof rk);
}

bool supported() { return is_armv8_sm4_capable(); }

}  // namespace

const Sm4Impl sm4_armv8_impl = {"armv8-sm4", supported, crypt, expand,
                                 encrypt_with_key};

}  // namespace vn::crypto

#endif
