// SM4 through GFNI with AVX-512VL: the XOR trees of the rounds take three
// inputs per instruction, and texts of one or two blocks run the key
// schedule beside the blocks in one 256-bit vector.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include "crypto/sm4/sm4_gfni_paths.h"

namespace vn::crypto {

const Sm4Impl sm4_gfni_avx512_impl = gfni_impl<GfniVariant::kAvx512>("x86-gfni-avx512", [] { return is_gfni_capable() && is_avx2_capable() && is_avx512vl_capable(); });

}  // namespace vn::crypto

#endif
