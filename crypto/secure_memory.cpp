#include "crypto/secure_memory.h"

#include <cstring>

namespace vn::crypto {

void secure_wipe(void *p, std::size_t n) {
  std::memset(p, 0, n);
  // The empty asm that may read p keeps the stores above.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

bool equal_ct(const unsigned char *a, const unsigned char *b, std::size_t n) {
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i) {
    diff |= a[i] ^ b[i];
    // Hides diff from the optimiser, which could otherwise stop at the
    // first difference.
    __asm__("" : "+r"(diff));
  }
  return diff == 0;
}

}  // namespace vn::crypto
