#include "crypto/declassify.h"

// Weak, so that the constant-time check can put its own in its place; kept
// out of line so that the calls stay where the check can see them.
namespace vn::crypto {

__attribute__((weak)) void ct_declassify(const void *, std::size_t) {}

}  // namespace vn::crypto
