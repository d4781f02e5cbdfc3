// SM4 through GFNI with SSSE3 encodings: every processor with GFNI.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include "crypto/sm4/sm4_gfni_paths.h"

namespace vn::crypto {

const Sm4Impl sm4_gfni_impl = gfni_impl<GfniVariant::kSsse3>("x86-gfni", [] { return is_gfni_capable() && is_ssse3_capable(); });

}  // namespace vn::crypto

#endif
