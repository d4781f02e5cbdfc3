// SM3 compression with the message expansion in 128-bit vectors (AVX-512VL
// rotations and three-way XORs) and the rounds in general-purpose
// registers with BMI1/BMI2. Four message words are expanded at a time, a
// few rounds ahead of their use, and handed to the rounds through memory.
#include "crypto/sm3/sm3_impl.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "crypto/sm3/sm3_rounds.h"

namespace vn::crypto {

namespace {

template <int N>
inline __m128i vrotl(__m128i x) {
  return _mm_rol_epi32(x, N);
}
inline __m128i xor3(__m128i a, __m128i b, __m128i c) {
  return _mm_ternarylogic_epi32(a, b, c, 0x96);
}
inline __m128i vp1(__m128i x) { return xor3(x, vrotl<15>(x), vrotl<23>(x)); }

inline __m128i load_words(const unsigned char *p) {
  const __m128i swap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), swap);
}

// Words 4k .. 4k+3 from the four groups before them (v4 oldest). W[4k+3]
// needs W[4k], computed in the same vector: its lane first goes without
// the rotl(W[4k], 15) term, which is added afterwards through P1, P1 being
// linear over XOR.
inline __m128i next_group(__m128i v4, __m128i v3, __m128i v2, __m128i v1) {
  const __m128i w9 = _mm_alignr_epi8(v2, v3, 12);
  const __m128i w13 = _mm_alignr_epi8(v3, v4, 12);
  const __m128i w6 = _mm_alignr_epi8(v1, v2, 8);
  const __m128i w3 = _mm_srli_si128(v1, 4);
  const __m128i r = xor3(vp1(xor3(v4, w9, vrotl<15>(w3))), vrotl<7>(w13), w6);
  return _mm_xor_si128(r, vp1(vrotl<15>(_mm_slli_si128(r, 12))));
}

inline void store(uint32_t *p, __m128i x) { _mm_store_si128(reinterpret_cast<__m128i *>(p), x); }

// Before rounds 4k .. 4k+3: the group three ahead is expanded, and W' of
// the next group is stored (W' of group k was stored the step before).
#define VN_SM3_PREPARE(j)                                                          \
  if ((j) % 4 == 0) {                                                              \
    constexpr int k = (j) / 4;                                                     \
    if (k + 3 >= 4 && k + 3 <= 16) {                                               \
      v[k + 3] = next_group(v[k - 1], v[k], v[k + 1], v[k + 2]);                   \
      store(w + 4 * (k + 3), v[k + 3]);                                            \
    }                                                                              \
    if (k + 1 <= 15) store(w1 + 4 * (k + 1), _mm_xor_si128(v[k + 1], v[k + 2]));   \
  }
#define VN_SM3_W(j) rw[j]
#define VN_SM3_W1(j) rw1[j]

void compress(uint32_t state[8], const unsigned char *block, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (; blocks > 0; --blocks, block += 64) {
    alignas(16) uint32_t w[68], w1[64];
    __m128i v[20];
    for (int i = 0; i < 4; ++i) {
      v[i] = load_words(block + 16 * i);
      store(w + 4 * i, v[i]);
    }
    store(w1, _mm_xor_si128(v[0], v[1]));
    // The rounds read the words back from memory: left to itself the
    // compiler moves each one out of its vector lane, which costs more.
    const uint32_t *rw = w, *rw1 = w1;
    __asm__("" : "+r"(rw), "+r"(rw1));
    VN_SM3_ALL_ROUNDS();
    a = state[0] ^= a; b = state[1] ^= b; c = state[2] ^= c; d = state[3] ^= d;
    e = state[4] ^= e; f = state[5] ^= f; g = state[6] ^= g; h = state[7] ^= h;
  }
}

bool supported() { return is_avx512vl_capable() && is_bmi2_capable(); }

}  // namespace

const Sm3Impl sm3_avx512_impl = {"x86-avx512", supported, compress};

}  // namespace vn::crypto

#endif
