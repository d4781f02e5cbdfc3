// SM4 with the ARMv8.2 SM4E instruction (four rounds per instruction);
// independent blocks are interleaved to cover its latency.
#include "crypto/sm4/sm4.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "crypto/cpu_features.h"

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

void crypt(const uint32_t rk32[32], const unsigned char *in, unsigned char *out, size_t blocks) {
  uint32x4_t rk[8];
  for (int i = 0; i < 8; ++i) rk[i] = vld1q_u32(rk32 + 4 * i);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) run_n<8>(rk, in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) run_n<1>(rk, in, out);
}

bool supported() { return is_armv8_sm4_capable(); }

}  // namespace

const Sm4Impl sm4_armv8_impl = {"armv8-sm4", supported, crypt};

}  // namespace vn::crypto

#endif
