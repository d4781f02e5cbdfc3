// Big-endian 32-bit loads and stores and the 32-bit rotation used by the
// block ciphers and hashes. Internal linkage throughout: files built for
// different instruction sets each compile their own copy, so the linker can
// never hand one file an out-of-line copy built for a processor it may lack.
#pragma once

#include <cstdint>

namespace vn::crypto {
namespace {

inline uint32_t load_be(const unsigned char *p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

inline void store_be(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// Any count, also 32 and above (the SM3 round constants turn by up to 63).
constexpr uint32_t rotl(uint32_t x, unsigned n) {
  return n % 32 == 0 ? x : (x << (n % 32)) | (x >> (32 - n % 32));
}

}  // namespace
}  // namespace vn::crypto
