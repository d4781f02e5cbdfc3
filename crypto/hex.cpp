/*
 * Encodes bytes as lowercase hexadecimal with a 256-entry table of digit pairs built at compile
 * time, so each byte is one two-character copy.
 */
#include <array>
#include <cstring>

#include "crypto/encoding.h"

namespace vn::crypto {

namespace {

constexpr auto kHexPairs = [] {
  constexpr char digits[] = "0123456789abcdef";
  std::array<std::array<char, 2>, 256> pairs{};
  // The high nibble comes first, so byte 0xa7 becomes the pair 'a', '7'.
  for (unsigned b = 0; b < 256; ++b) pairs[b] = {digits[b >> 4], digits[b & 15]};
  return pairs;
}();

}  // namespace

void hex_encode(const unsigned char *data, uint32_t n, char *out) {
  for (uint32_t i = 0; i < n; ++i) std::memcpy(out + 2 * i, kHexPairs[data[i]].data(), 2);
}

}  // namespace vn::crypto
