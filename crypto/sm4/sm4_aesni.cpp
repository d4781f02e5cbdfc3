// SM4 with AES-NI: the SM4 S-box and the AES S-box both invert in GF(2^8),
// in isomorphic fields, so SM4's S-box is an affine map, AESENCLAST (whose
// ShiftRows is undone beforehand), and another affine map. The affine maps
// run as two 16-entry nibble lookups (PSHUFB) each; all in constant time.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "crypto/sm4/sm4_x86_body.h"

namespace vn::crypto {
namespace {

inline __m128i affine(__m128i x, __m128i lo_table, __m128i hi_table) {
  const __m128i mask = _mm_set1_epi8(0x0f);
  const __m128i lo = _mm_and_si128(x, mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi32(x, 4), mask);
  return _mm_xor_si128(_mm_shuffle_epi8(lo_table, lo), _mm_shuffle_epi8(hi_table, hi));
}

struct AesniSbox {
  static __m128i apply(__m128i x);
};

inline __m128i AesniSbox::apply(__m128i x) {
  const __m128i pre_lo = _mm_setr_epi8(0x3e, -0x4e, 0x0e, -0x7e, -0x45, 0x37, -0x75, 0x07,
                                       -0x5f, 0x2d, -0x6f, 0x1d, 0x24, -0x58, 0x14, -0x68);
  const __m128i pre_hi = _mm_setr_epi8(0x00, -0x24, 0x2e, -0x0e, -0x3b, 0x19, -0x15, 0x37,
                                       0x08, -0x2c, 0x26, -0x06, -0x33, 0x11, -0x1d, 0x3f);
  const __m128i post_lo = _mm_setr_epi8(0x6c, -0x2c, -0x5a, 0x1e, 0x52, -0x16, -0x68, 0x20,
                                        0x0b, -0x4d, -0x3f, 0x79, 0x35, -0x73, -0x01, 0x47);
  const __m128i post_hi = _mm_setr_epi8(0x00, -0x20, 0x50, -0x50, -0x63, 0x7d, -0x33, 0x2d,
                                        -0x40, 0x20, -0x70, 0x70, 0x5d, -0x43, 0x0d, -0x13);
  // AESENCLAST applies ShiftRows after SubBytes; this shuffle is its inverse.
  const __m128i inv_shift_rows =
      _mm_setr_epi8(0, 13, 10, 7, 4, 1, 14, 11, 8, 5, 2, 15, 12, 9, 6, 3);
  const __m128i y = _mm_shuffle_epi8(affine(x, pre_lo, pre_hi), inv_shift_rows);
  return affine(_mm_aesenclast_si128(y, _mm_setzero_si128()), post_lo, post_hi);
}

bool supported() { return is_aesni_capable() && is_ssse3_capable(); }

}  // namespace

const Sm4Impl sm4_aesni_impl = {"x86-aesni", supported, scrubbed<crypt_vector<AesniSbox>, kVectorStack>,
                                 scrubbed<expand_vector<AesniSbox>, kVectorExpandStack>,
                                 encrypt_with_key_vector<AesniSbox>};

}  // namespace vn::crypto

#endif
