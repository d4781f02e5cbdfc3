// SM4 through GFNI with AVX2 encodings, for processors with GFNI and AVX2
// but no AVX-512: texts of one or two blocks run the key schedule beside
// the blocks in one 256-bit vector.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include "crypto/sm4/sm4_gfni_paths.h"

namespace vn::crypto {

const Sm4Impl sm4_gfni_avx2_impl = gfni_impl<GfniVariant::kAvx2>("x86-gfni-avx2", [] { return is_gfni_capable() && is_avx2_capable(); });

}  // namespace vn::crypto

#endif
