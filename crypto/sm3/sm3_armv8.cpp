// SM3 compression with the ARMv8.2 SM3 instructions. The working
// variables sit in two vectors, A B C D and E F G H from the top lane
// down; SM3SS1 gives SS1, SM3TT1x/SM3TT2x run one round on each half, and
// SM3PARTW1/SM3PARTW2 expand four message words at a time.
#include "crypto/sm3/sm3_impl.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "crypto/cpu_features.h"
#include "crypto/sm3/sm3_rounds.h"

namespace vn::crypto {

namespace {

// state[0..3] <-> lanes 3..0.
inline uint32x4_t load_reversed(const uint32_t *p) {
  const uint32x4_t x = vrev64q_u32(vld1q_u32(p));
  return vextq_u32(x, x, 2);
}
inline void store_reversed(uint32_t *p, uint32x4_t x) {
  const uint32x4_t r = vrev64q_u32(x);
  vst1q_u32(p, vextq_u32(r, r, 2));
}

// Words 4k+16 .. 4k+19 from groups k .. k+3.
inline uint32x4_t next_group(uint32x4_t g0, uint32x4_t g1, uint32x4_t g2, uint32x4_t g3) {
  const uint32x4_t w9 = vextq_u32(g1, g2, 3);
  const uint32x4_t w13 = vextq_u32(g0, g1, 3);
  const uint32x4_t w6 = vextq_u32(g2, g3, 2);
  return vsm3partw2q_u32(vsm3partw1q_u32(w9, g0, g3), w6, w13);
}

#define VN_SM3_CE_ROUND(i, j, TT1, TT2)                                          \
  do {                                                                           \
    const uint32x4_t ss1 = vsm3ss1q_u32(abcd, efgh, vdupq_n_u32(round_constant(j))); \
    abcd = TT1(abcd, ss1, w1, i);                                                \
    efgh = TT2(efgh, ss1, g[k], i);                                              \
  } while (0)

// Rounds 4k .. 4k+3, after expanding the group four ahead.
#define VN_SM3_CE_GROUP(kk, TT1, TT2)                                                   \
  do {                                                                                  \
    constexpr int k = (kk);                                                             \
    if (k + 4 <= 16) g[k + 4] = next_group(g[k], g[k + 1], g[k + 2], g[k + 3]);         \
    const uint32x4_t w1 = veorq_u32(g[k], g[k + 1]);                                    \
    VN_SM3_CE_ROUND(0, 4 * k, TT1, TT2);                                                \
    VN_SM3_CE_ROUND(1, 4 * k + 1, TT1, TT2);                                            \
    VN_SM3_CE_ROUND(2, 4 * k + 2, TT1, TT2);                                            \
    VN_SM3_CE_ROUND(3, 4 * k + 3, TT1, TT2);                                            \
  } while (0)

#define VN_SM3_CE_A(kk) VN_SM3_CE_GROUP(kk, vsm3tt1aq_u32, vsm3tt2aq_u32)
#define VN_SM3_CE_B(kk) VN_SM3_CE_GROUP(kk, vsm3tt1bq_u32, vsm3tt2bq_u32)

void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  uint32x4_t abcd = load_reversed(state), efgh = load_reversed(state + 4);
  for (; blocks > 0; --blocks, data += 64) {
    const uint32x4_t save_abcd = abcd, save_efgh = efgh;
    uint32x4_t g[17];
    for (int i = 0; i < 4; ++i) g[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
    VN_SM3_CE_A(0); VN_SM3_CE_A(1); VN_SM3_CE_A(2); VN_SM3_CE_A(3);
    VN_SM3_CE_B(4); VN_SM3_CE_B(5); VN_SM3_CE_B(6); VN_SM3_CE_B(7);
    VN_SM3_CE_B(8); VN_SM3_CE_B(9); VN_SM3_CE_B(10); VN_SM3_CE_B(11);
    VN_SM3_CE_B(12); VN_SM3_CE_B(13); VN_SM3_CE_B(14); VN_SM3_CE_B(15);
    abcd = veorq_u32(abcd, save_abcd);
    efgh = veorq_u32(efgh, save_efgh);
  }
  store_reversed(state, abcd);
  store_reversed(state + 4, efgh);
}

bool supported() { return is_armv8_sm3_capable(); }

}  // namespace

const Sm3Impl sm3_armv8_impl = {"armv8-sm3", supported, compress};

}  // namespace vn::crypto

#endif
