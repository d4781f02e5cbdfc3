// SM4 with tables that fold the S-box and the linear transform L into four
// lookups per round; two blocks go side by side to hide the lookup latency.
#include "crypto/sm4/sm4.h"
#include "crypto/sm4/sm4_common.h"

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

bool always() { return true; }

}  // namespace

const Sm4Impl sm4_portable_impl = {"portable", always, crypt};

}  // namespace vn::crypto
