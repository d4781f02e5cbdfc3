// SM3 compression in general-purpose registers with BMI1/BMI2: rorx
// rotates without destroying its source and andn folds the choice function,
// which removes most register copies from the rounds.
#include "crypto/sm3/sm3_impl.h"
#include "crypto/cpu_features.h"

#if defined(__x86_64__)

#include "crypto/sm3/sm3_scalar_body.h"

namespace vn::crypto {

namespace {

bool supported() { return is_bmi2_capable(); }

}  // namespace

const Sm3Impl sm3_bmi2_impl = {"x86-bmi2", supported, compress_scalar};

}  // namespace vn::crypto

#endif
