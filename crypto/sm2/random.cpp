// Every random value of the SM2 layer comes from the operating system's
// CSPRNG. Draws are uniform: alphanumeric characters by rejecting bytes
// above the largest multiple of 62, scalars by rejecting values outside
// [1, n - 1].
#include <sys/random.h>

#include <cerrno>

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

namespace {

constexpr unsigned kAcceptBelow = 248;  // 4 * 62

// All ones when a > b, for values below 2^31; zero otherwise.
constexpr unsigned above(unsigned a, unsigned b) { return 0u - ((b - a) >> 31); }

}  // namespace

// The character is worked out with arithmetic, not looked up: a table
// indexed by the random byte would leave its value in the cache.
char alphanumeric_of(unsigned char b) {
  const unsigned v = b % 62u;
  unsigned c = 'a' + v;
  c -= above(v, 25) & ('a' + 26 - 'A');  // 26-51 to 'A'-'Z'
  c -= above(v, 51) & ('A' + 26 - '0');  // 52-61 to '0'-'9'
  return static_cast<char>(c);
}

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
    if (b < kAcceptBelow) out[produced++] = alphanumeric_of(static_cast<unsigned char>(b));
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
