// The standard's constants as the exported tables S, CK and FK.
#include <array>

#include "crypto/sm4/sm4_tables.h"
#include "vornaltcore/data_symbols.h"

namespace {

// The S-box bytes widened to 32-bit words at compile time; S below holds the same 256 values, one
// per word.
constexpr auto kS = [] {
  std::array<uint32_t, 256> s{};
  for (unsigned i = 0; i < 256; ++i) s[i] = vn::crypto::kSm4Sbox[i];
  return s;
}();

}  // namespace

extern "C" {

// Exported with C linkage; VN_ROW spells out eight entries of kS at a time, and 32 rows give all
// 256.
const uint32_t S[256] = {
#define VN_ROW(i) kS[i], kS[i + 1], kS[i + 2], kS[i + 3], kS[i + 4], kS[i + 5], kS[i + 6], kS[i + 7]
    VN_ROW(0),   VN_ROW(8),   VN_ROW(16),  VN_ROW(24),  VN_ROW(32),  VN_ROW(40),
    VN_ROW(48),  VN_ROW(56),  VN_ROW(64),  VN_ROW(72),  VN_ROW(80),  VN_ROW(88),
    VN_ROW(96),  VN_ROW(104), VN_ROW(112), VN_ROW(120), VN_ROW(128), VN_ROW(136),
    VN_ROW(144), VN_ROW(152), VN_ROW(160), VN_ROW(168), VN_ROW(176), VN_ROW(184),
    VN_ROW(192), VN_ROW(200), VN_ROW(208), VN_ROW(216), VN_ROW(224), VN_ROW(232),
    VN_ROW(240), VN_ROW(248),
#undef VN_ROW
};

// CK_i has the bytes (4i + j) * 7 mod 256, j = 0..3, most significant first.
const uint32_t CK[32] = {
    0x00070e15, 0x1c232a31, 0x383f464d, 0x545b6269, 0x70777e85, 0x8c939aa1,
    0xa8afb6bd, 0xc4cbd2d9, 0xe0e7eef5, 0xfc030a11, 0x181f262d, 0x343b4249,
    0x50575e65, 0x6c737a81, 0x888f969d, 0xa4abb2b9, 0xc0c7ced5, 0xdce3eaf1,
    0xf8ff060d, 0x141b2229, 0x30373e45, 0x4c535a61, 0x686f767d, 0x848b9299,
    0xa0a7aeb5, 0xbcc3cad1, 0xd8dfe6ed, 0xf4fb0209, 0x10171e25, 0x2c333a41,
    0x484f565d, 0x646b7279};

// XORed with the key, read as four big-endian words, before the key schedule's first step (see the
// ARMv8 expand).
const uint32_t FK[4] = {0xa3b1bac6, 0x56aa3350, 0x677d9197, 0xb27022dc};

}  // extern "C"
