// The three built-in 16-byte keys, fixed at build time (CMake cache
// variables VORNALTCORE_GENERAL_DECODE_KEY, VORNALTCORE_CONTENT_KEY and
// VORNALTCORE_CONFIG_KEY). Internal; never printed or logged.
#pragma once

namespace vn::crypto {

extern const unsigned char kGeneralDecodeKey[16];
extern const unsigned char kContentKey[16];
extern const unsigned char kConfigKey[16];

}  // namespace vn::crypto
