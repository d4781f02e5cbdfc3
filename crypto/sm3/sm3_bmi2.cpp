// SM3 compression in general-purpose registers with BMI1/BMI2: rorx
// rotates without destroying its source and andn folds the choice function,
// which removes most register copies from the rounds.
#include "crypto/sm3/sm3_impl.h"

#if defined(__x86_64__)

#include "crypto/sm3/sm3_scalar_body.h"

namespace {

bool supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

}  // namespace

const Sm3Impl sm3_bmi2_impl = {"x86-bmi2", supported, compress_scalar};

#endif
