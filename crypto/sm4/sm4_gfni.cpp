// SM4 with the GFNI affine instructions: the SM4 S-box is an affine map of
// an inversion in GF(2^8); mapping the SM4 field onto the AES field folds
// into the two affine matrices, so one gf2p8affineqb and one
// gf2p8affineinvqb give sixteen S-box lookups in constant time.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace vn::crypto {
namespace {

inline __m128i sbox(__m128i x) {
  const __m128i pre = _mm_set1_epi64x(0x4c287db91a22505d);
  const __m128i post = _mm_set1_epi64x(static_cast<long long>(0xf3ab34a974a6b589));
  return _mm_gf2p8affineinv_epi64_epi8(_mm_gf2p8affine_epi64_epi8(x, pre, 0x3e), post, 0xd3);
}

}  // namespace
}  // namespace vn::crypto

#include "crypto/sm4/sm4_x86_body.h"

namespace vn::crypto {

namespace {

bool supported() { return is_gfni_capable() && is_ssse3_capable(); }

}  // namespace

const Sm4Impl sm4_gfni_impl = {"x86-gfni", supported, crypt_vector};

}  // namespace vn::crypto

#endif
