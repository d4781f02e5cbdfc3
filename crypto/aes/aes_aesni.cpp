// AES-128 with the x86-64 AES instructions; eight blocks in flight.
#include "crypto/aes/aes.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

template <int Rcon>
inline __m128i expand_step(__m128i key) {
  __m128i t = _mm_shuffle_epi32(_mm_aeskeygenassist_si128(key, Rcon), 0xff);
  key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
  key = _mm_xor_si128(key, _mm_slli_si128(key, 8));
  return _mm_xor_si128(key, t);
}

void expand(const unsigned char key[16], AesSchedule *s, bool decrypt) {
  __m128i k[11];
  k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(key));
  k[1] = expand_step<0x01>(k[0]);
  k[2] = expand_step<0x02>(k[1]);
  k[3] = expand_step<0x04>(k[2]);
  k[4] = expand_step<0x08>(k[3]);
  k[5] = expand_step<0x10>(k[4]);
  k[6] = expand_step<0x20>(k[5]);
  k[7] = expand_step<0x40>(k[6]);
  k[8] = expand_step<0x80>(k[7]);
  k[9] = expand_step<0x1b>(k[8]);
  k[10] = expand_step<0x36>(k[9]);
  auto *enc = reinterpret_cast<__m128i *>(s->enc);
  for (int i = 0; i < 11; ++i) _mm_store_si128(enc + i, k[i]);
  if (decrypt) {
    auto *dec = reinterpret_cast<__m128i *>(s->dec);
    _mm_store_si128(dec, k[10]);
    for (int i = 1; i < 10; ++i) _mm_store_si128(dec + i, _mm_aesimc_si128(k[10 - i]));
    _mm_store_si128(dec + 10, k[0]);
  }
  secure_wipe(k, sizeof k);
}

template <bool Decrypt, int N>
inline void run_n(const __m128i rk[11], const unsigned char *in, unsigned char *out) {
  __m128i b[N];
  for (int i = 0; i < N; ++i) {
    b[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16 * i)), rk[0]);
  }
  for (int r = 1; r < 10; ++r) {
    for (int i = 0; i < N; ++i) {
      b[i] = Decrypt ? _mm_aesdec_si128(b[i], rk[r]) : _mm_aesenc_si128(b[i], rk[r]);
    }
  }
  for (int i = 0; i < N; ++i) {
    b[i] = Decrypt ? _mm_aesdeclast_si128(b[i], rk[10]) : _mm_aesenclast_si128(b[i], rk[10]);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * i), b[i]);
  }
}

template <bool Decrypt>
void run(const unsigned char *schedule, const unsigned char *in, unsigned char *out,
         size_t blocks) {
  __m128i rk[11];
  for (int i = 0; i < 11; ++i) rk[i] = _mm_load_si128(reinterpret_cast<const __m128i *>(schedule) + i);
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) run_n<Decrypt, 8>(rk, in, out);
  for (; blocks > 0; --blocks, in += 16, out += 16) run_n<Decrypt, 1>(rk, in, out);
  secure_wipe(rk, sizeof rk);
}

void encrypt_frames(const AesSchedule *s, const unsigned char *in, unsigned char *out,
                    size_t blocks) {
  run<false>(s->enc, in, out, blocks);
}
void decrypt_frames(const AesSchedule *s, const unsigned char *in, unsigned char *out,
                    size_t blocks) {
  run<true>(s->dec, in, out, blocks);
}

bool supported() { return is_aesni_capable() && is_sse41_capable(); }

// How much stack the rounds' frames take (GCC 12): the entries clear that
// much below their own frames afterwards, where eight blocks' states were
// spilled (256 bytes). Fewer than eight blocks keep theirs in registers,
// so a short text, the common size, pays for no clearing. The key
// schedule keeps its words in registers and wipes its one array itself.
constexpr size_t kRoundsStack = 256;

template <void (*Frames)(const AesSchedule *, const unsigned char *, unsigned char *, size_t)>
void rounds(const AesSchedule *s, const unsigned char *in, unsigned char *out, size_t blocks) {
  if (blocks < 8) return Frames(s, in, out, blocks);
  scrubbed<Frames, kRoundsStack>(s, in, out, blocks);
}

}  // namespace

const AesImpl aes_aesni_impl = {"x86-aesni", supported, expand, rounds<encrypt_frames>,
                                rounds<decrypt_frames>};

}  // namespace vn::crypto

#endif
