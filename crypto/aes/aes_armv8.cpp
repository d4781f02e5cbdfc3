// AES-128 with the ARMv8 cryptography extension; four blocks in flight.
#include "crypto/aes/aes.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include "crypto/cpu_features.h"
#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

template <bool Decrypt, int N>
inline void run_n(const uint8x16_t rk[11], const unsigned char *in, unsigned char *out) {
  uint8x16_t b[N];
  for (int i = 0; i < N; ++i) b[i] = vld1q_u8(in + 16 * i);
  for (int r = 0; r < 9; ++r) {
    for (int i = 0; i < N; ++i) {
      b[i] = Decrypt ? vaesimcq_u8(vaesdq_u8(b[i], rk[r])) : vaesmcq_u8(vaeseq_u8(b[i], rk[r]));
    }
  }
  for (int i = 0; i < N; ++i) {
    b[i] = Decrypt ? vaesdq_u8(b[i], rk[9]) : vaeseq_u8(b[i], rk[9]);
    vst1q_u8(out + 16 * i, veorq_u8(b[i], rk[10]));
  }
}

template <bool Decrypt>
void run(const unsigned char *schedule, const unsigned char *in, unsigned char *out,
         size_t blocks) {
  uint8x16_t rk[11];
  for (int i = 0; i < 11; ++i) rk[i] = vld1q_u8(schedule + 16 * i);
  for (; blocks >= 4; blocks -= 4, in += 64, out += 64) run_n<Decrypt, 4>(rk, in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) run_n<Decrypt, 1>(rk, in, out);
}

void encrypt(const AesSchedule *s, const unsigned char *in, unsigned char *out, size_t blocks) {
  run<false>(s->enc, in, out, blocks);
}
void decrypt(const AesSchedule *s, const unsigned char *in, unsigned char *out, size_t blocks) {
  run<true>(s->dec, in, out, blocks);
}

bool supported() { return is_armv8_aes_capable(); }

// How much stack the rounds' frames take (GCC 12): the entries clear that
// much below their own frames afterwards, where the round keys and the
// blocks' states were spilled. They take 192 bytes.
constexpr size_t kRoundsStack = 192;

}  // namespace

// The key schedule is short next to the cipher; the portable one serves.
const AesImpl aes_armv8_impl = {"armv8-aes", supported, aes_portable_impl.expand,
                                scrubbed<encrypt, kRoundsStack>, scrubbed<decrypt, kRoundsStack>};

}  // namespace vn::crypto

#endif
