// Helpers shared by the SM4 implementations.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/byte_order.h"
#include "crypto/sm4/sm4_tables.h"

namespace vn::crypto::sm4 {

using Tables = std::array<std::array<uint32_t, 256>, 4>;

// Tables that fold the S-box and a linear transform: for byte position k
// (0 = most significant) table[k][x] = lin(S(x) << (24 - 8k)).
template <uint32_t (*Lin)(uint32_t)>
constexpr Tables make_tables() {
  Tables t{};
  for (unsigned k = 0; k < 4; ++k) {
    for (unsigned x = 0; x < 256; ++x) t[k][x] = Lin(uint32_t{kSm4Sbox[x]} << (24 - 8 * k));
  }
  return t;
}
constexpr uint32_t lin_round(uint32_t b) {
  return b ^ rotl(b, 2) ^ rotl(b, 10) ^ rotl(b, 18) ^ rotl(b, 24);
}
constexpr uint32_t lin_key(uint32_t b) { return b ^ rotl(b, 13) ^ rotl(b, 23); }

inline constexpr Tables kRoundTables = make_tables<lin_round>();
inline constexpr Tables kKeyTables = make_tables<lin_key>();

inline uint32_t t_round(uint32_t x) {
  return kRoundTables[0][x >> 24] ^ kRoundTables[1][(x >> 16) & 255] ^
         kRoundTables[2][(x >> 8) & 255] ^ kRoundTables[3][x & 255];
}
inline uint32_t t_key(uint32_t x) {
  return kKeyTables[0][x >> 24] ^ kKeyTables[1][(x >> 16) & 255] ^
         kKeyTables[2][(x >> 8) & 255] ^ kKeyTables[3][x & 255];
}

}  // namespace vn::crypto::sm4
