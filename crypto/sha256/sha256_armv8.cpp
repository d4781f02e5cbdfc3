// SHA-256 compression with the ARMv8 SHA-2 instructions.
#include "crypto/sha256/sha256.h"
#include "crypto/sha256/sha256_constants.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "crypto/cpu_features.h"

namespace vn::crypto {

namespace {

// The eight state words are held as two vectors. Each of the 16 passes runs four rounds on four
// schedule words plus their constants, so one block takes 64 rounds.
void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  uint32x4_t abcd = vld1q_u32(state), efgh = vld1q_u32(state + 4);
  for (; blocks > 0; --blocks, data += 64) {
    const uint32x4_t save_abcd = abcd, save_efgh = efgh;
    uint32x4_t m[4];
    // The message words are big-endian, so each 32-bit lane is byte-reversed after loading.
    for (int i = 0; i < 4; ++i) m[i] = vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(data + 16 * i)));
    for (int i = 0; i < 16; ++i) {
      const uint32x4_t wk = vaddq_u32(m[i & 3], vld1q_u32(kSha256K + 4 * i));
      // Passes 12 to 15 only use words already extended, because the schedule ends at word 63.
      if (i < 12) {
        // Words 4(i+4) .. 4(i+4)+3 of the schedule replace group i.
        m[i & 3] = vsha256su1q_u32(vsha256su0q_u32(m[i & 3], m[(i + 1) & 3]), m[(i + 2) & 3],
                                   m[(i + 3) & 3]);
      }
      // The second hash instruction needs abcd as it was before this pass's update.
      const uint32x4_t prev = abcd;
      abcd = vsha256hq_u32(abcd, efgh, wk);
      efgh = vsha256h2q_u32(efgh, prev, wk);
    }
    // Feed-forward: the state from before the block is added back.
    abcd = vaddq_u32(abcd, save_abcd);
    efgh = vaddq_u32(efgh, save_efgh);
  }
  vst1q_u32(state, abcd);
  vst1q_u32(state + 4, efgh);
}

bool supported() { return is_armv8_sha2_capable(); }

}  // namespace

const Sha256Impl sha256_armv8_impl = {"armv8-sha2", supported, compress};

}  // namespace vn::crypto

#endif
