/*
 * Computes SHA-256 in one call on the compression chosen at run time from a list ordered fastest
 * first, with portable code last. Whole blocks are compressed straight from the input, and the
 * remaining bytes are then padded in a local buffer of one or two blocks.
 */
#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/dispatch.h"
#include "crypto/sha256/sha256.h"

namespace vn::crypto {

namespace {

const Sha256Impl *const kImpls[] = {
#if defined(__x86_64__)
    &sha256_shani_impl,
#endif
#if defined(__aarch64__)
    &sha256_armv8_impl,
#endif
    &sha256_portable_impl,
};

constexpr uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

}  // namespace

constinit Dispatch<Sha256Impl> sha256_dispatch{kImpls};

void sha256_digest(const unsigned char *data, uint64_t len, unsigned char out[32]) {
  // The implementation is looked up once, so both compress calls use the same one.
  const Sha256Impl *impl = sha256_impl();
  uint32_t state[8];
  std::memcpy(state, kInitial, sizeof state);
  const uint64_t whole = len / 64;
  if (whole > 0) impl->compress(state, data, static_cast<size_t>(whole));
  unsigned char tail[128] = {};
  const size_t rest = static_cast<size_t>(len % 64);
  // Guarded because data may be null when len is 0.
  if (rest > 0) std::memcpy(tail, data + whole * 64, rest);
  tail[rest] = 0x80;
  // rest 55 fits 0x80 and the 8-byte bit count in one block, while rest 56 needs a second block.
  const size_t tail_len = rest < 56 ? 64 : 128;
  const uint64_t bits = len << 3;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  impl->compress(state, tail, tail_len / 64);
  for (int i = 0; i < 8; ++i) store_be(out + 4 * i, state[i]);
}

}  // namespace vn::crypto
