// SHA-256 compression with the x86-64 SHA extensions.
#include "crypto/sha256/sha256.h"
#include "crypto/sha256/sha256_constants.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "crypto/cpu_features.h"

namespace vn::crypto {

namespace {

void compress(uint32_t state[8], const unsigned char *data, size_t blocks) {
  const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The instructions want the state as ABEF and CDGH.
  __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state));      // DCBA
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(state + 4)); // HGFE
  t = _mm_shuffle_epi32(t, 0xB1);                                             // CDAB
  s1 = _mm_shuffle_epi32(s1, 0x1B);                                           // EFGH
  __m128i s0 = _mm_alignr_epi8(t, s1, 8);                                     // ABEF
  s1 = _mm_blend_epi16(s1, t, 0xF0);                                          // CDGH

  for (; blocks > 0; --blocks, data += 64) {
    const __m128i save0 = s0, save1 = s1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), bswap);
    }
    for (int i = 0; i < 16; ++i) {
      __m128i &cur = m[i & 3];
      if (i >= 4) {
        // cur holds W[4i-16 .. 4i-13]; extend it to W[4i .. 4i+3].
        cur = _mm_sha256msg1_epu32(cur, m[(i + 1) & 3]);
        cur = _mm_add_epi32(cur, _mm_alignr_epi8(m[(i + 3) & 3], m[(i + 2) & 3], 4));
        cur = _mm_sha256msg2_epu32(cur, m[(i + 3) & 3]);
      }
      __m128i wk = _mm_add_epi32(cur, _mm_load_si128(reinterpret_cast<const __m128i *>(kSha256K + 4 * i)));
      // Two rounds each: the first leaves the new ABEF in s1, the second
      // takes the old ABEF as CDGH and leaves the new one in s0.
      s1 = _mm_sha256rnds2_epu32(s1, s0, wk);
      wk = _mm_shuffle_epi32(wk, 0x0E);
      s0 = _mm_sha256rnds2_epu32(s0, s1, wk);
    }
    s0 = _mm_add_epi32(s0, save0);
    s1 = _mm_add_epi32(s1, save1);
  }

  t = _mm_shuffle_epi32(s0, 0x1B);                      // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);                     // DCHG
  s0 = _mm_blend_epi16(t, s1, 0xF0);                    // DCBA
  s1 = _mm_alignr_epi8(s1, t, 8);                       // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state + 4), s1);
}

bool supported() { return is_sha_ni_capable() && is_sse41_capable(); }

}  // namespace

const Sha256Impl sha256_shani_impl = {"x86-sha", supported, compress};

}  // namespace vn::crypto

#endif
