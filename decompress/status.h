// Status codes of the decompression family, pinned in one place.
#pragma once

#include <cstdint>

namespace vn::decompress {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kCannotOpen = 2;
inline constexpr int32_t kShortWrite = 5;
inline constexpr int32_t kNoBuffer = 8;
inline constexpr int32_t kTruncated = 10;
inline constexpr int32_t kNoContext = 11;
inline constexpr int32_t kDecoderError = 13;

}  // namespace vn::decompress
