// The three built-in 16-byte keys, fixed at build time (CMake cache
// variables VORNALTCORE_GENERAL_DECODE_KEY, VORNALTCORE_CONTENT_KEY and
// VORNALTCORE_CONFIG_KEY). Internal; never printed or logged.
#pragma once

#include <cstdint>

namespace vn::crypto {

extern const unsigned char kGeneralDecodeKey[16];
extern const unsigned char kContentKey[16];
extern const unsigned char kConfigKey[16];

// The SM4 round keys of a built-in key (`key` is one of the arrays above),
// in encryption order or reversed for decryption; null for any other key.
// Each key is expanded once per process, on first use and thread-safely,
// through the selected implementation's constant-time key schedule: the
// keys are compiled in, so keeping their round keys reveals nothing more,
// and a text under a built-in key pays only for its rounds.
const uint32_t *builtin_sm4_round_keys(const unsigned char *key, bool decrypt);

}  // namespace vn::crypto
