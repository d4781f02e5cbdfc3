// Content copies between files for the reader, the extractor and the
// writer. Every copy is positioned (no shared file offsets), so one package
// descriptor may serve several threads at once.
#pragma once

#include <cstdint>

#include "package/progress_meter.h"

namespace vn::qarc {

// Ranges at least this long are copied hole-aware; below it the two extra
// seeks cost more than they could save.
constexpr uint64_t kHoleAwareMin = uint64_t{1} << 20;

// Outcome of copy_range: bytes copied, or which side failed.
struct CopyResult {
  uint64_t copied = 0;
  bool read_error = false;
  bool write_error = false;
};

// Copies `len` bytes from `in` at `in_pos` to `out` at `out_pos`, stopping
// early where `in` ends (`in_size` is its size when it was opened; a file
// that shrank since stops the copy where it now ends, never reads as zeros). Long ranges keep holes of
// the source as holes (the caller extends `out` to its final size), go
// through copy_file_range where the kernel offers it, and otherwise move
// through a fixed buffer: memory never depends on `len`.
CopyResult copy_range(int in, uint64_t in_pos, uint64_t in_size, int out, uint64_t out_pos,
                      uint64_t len);

// copy_range in steps that report each one to `meter` (none when it has no
// callback: then it is one copy_range).
CopyResult copy_range_metered(int in, uint64_t in_pos, uint64_t in_size, int out,
                              uint64_t out_pos, uint64_t len, ProgressMeter &meter);

}  // namespace vn::qarc
