// SM4 through GFNI with SSSE3 encodings: every processor with GFNI.
#include "crypto/sm4/sm4.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include "crypto/sm4/sm4_gfni_paths.h"

namespace vn::crypto {

namespace {

bool supported() { return is_gfni_capable() && is_ssse3_capable(); }

}  // namespace

const Sm4Impl sm4_gfni_impl = {"x86-gfni", supported, crypt_gfni, expand_vector,
                               encrypt_with_key_vector<encrypt_short_gfni>};

}  // namespace vn::crypto

#endif
