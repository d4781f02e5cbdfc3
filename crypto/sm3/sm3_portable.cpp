// SM3 compression in portable code.
#include "crypto/sm3/sm3_impl.h"
#include "crypto/sm3/sm3_scalar_body.h"

namespace vn::crypto {

namespace {

bool supported() { return true; }

}  // namespace

const Sm3Impl sm3_portable_impl = {"portable", supported, compress_scalar};

}  // namespace vn::crypto
