// Short internal names for the status codes of the decompression family,
// which vornaltcore/decompress.h names for callers.
#pragma once

#include <cstdint>

#include "vornaltcore/decompress.h"

namespace vn::decompress {

inline constexpr int32_t kOk = VN_DECOMPRESS_OK;
inline constexpr int32_t kCannotOpen = VN_DECOMPRESS_ERR_OPEN;
inline constexpr int32_t kShortWrite = VN_DECOMPRESS_ERR_WRITE;
inline constexpr int32_t kNoBuffer = VN_DECOMPRESS_ERR_NO_MEMORY;
inline constexpr int32_t kTruncated = VN_DECOMPRESS_ERR_TRUNCATED;
inline constexpr int32_t kNoContext = VN_DECOMPRESS_ERR_NO_CONTEXT;
inline constexpr int32_t kDecoderError = VN_DECOMPRESS_ERR_DECODE;

}  // namespace vn::decompress
