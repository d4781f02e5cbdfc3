// Owners for the resources of one decompression that common/ does not
// cover: a heap buffer of bytes and a decoder context, each released once on
// every path.
#pragma once

#include <zstd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/free_deleter.h"

namespace vn::decompress {

using HeapBytes = common::MallocPtr<uint8_t>;

inline HeapBytes alloc_bytes(std::size_t n) {
  return HeapBytes(static_cast<uint8_t *>(std::malloc(n)));
}

struct DCtxDeleter {
  void operator()(ZSTD_DCtx *d) const noexcept { ZSTD_freeDCtx(d); }
};
using DCtx = std::unique_ptr<ZSTD_DCtx, DCtxDeleter>;

}  // namespace vn::decompress
