// Every random value of the SM2 layer comes from the operating system's
// CSPRNG. Draws are uniform: alphanumeric characters by rejecting bytes
// above the largest multiple of 62, scalars by rejecting values outside
// [1, n - 1].
#include <sys/random.h>

#include <cerrno>

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

namespace {

constexpr char kAlphanumeric[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr unsigned kAcceptBelow = 248;  // 4 * 62

}  // namespace

bool random_bytes(unsigned char *out, size_t n) {
  while (n > 0) {
    const ssize_t got = getrandom(out, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

bool random_text(size_t n, char *out) {
  unsigned char pool[256];
  size_t used = sizeof pool;
  size_t produced = 0;
  while (produced < n) {
    if (used == sizeof pool) {
      if (!random_bytes(pool, sizeof pool)) {
        // A partial draw may have landed in the pool.
        secure_wipe(pool, sizeof pool);
        return false;
      }
      used = 0;
    }
    const unsigned b = pool[used++];
    if (b < kAcceptBelow) out[produced++] = kAlphanumeric[b % 62];
  }
  secure_wipe(pool, sizeof pool);
  return true;
}

bool random_scalar(unsigned char out[32]) {
  for (;;) {
    if (!random_bytes(out, 32)) return false;
    U256 k;
    u256_from_be(&k, out);
    const bool ok = scalar_in_range(&k);
    secure_wipe(&k, sizeof k);
    if (ok) return true;
  }
}

}  // namespace vn::crypto::sm2
