// Whole-buffer reads and writes on file descriptors, retried across signals
// and short transfers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn_decompress {

// Reads until `len` bytes are in `buf`, end of file or an error; returns the
// count read (0 at end of file or on a first-read error).
std::size_t read_full(int fd, uint8_t *buf, std::size_t len);

// Writes all `len` bytes; returns the count written, below `len` only when
// the file refuses more.
std::size_t write_full(int fd, const uint8_t *buf, std::size_t len);

}  // namespace vn_decompress
