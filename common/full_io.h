// Whole transfers on file descriptors, positioned and not. Each call retries
// EINTR and short transfers until `len` bytes have moved, a read meets the
// end of the file, or an error stops it, and returns the count moved. When
// that count is below `len`, errno says why: 0 when a read met the end of
// the file, the error otherwise (a write that falls short always failed).
//
// The positioned forms use no shared file offset, so one descriptor may
// serve several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::common {

std::size_t read_full(int fd, void *buf, std::size_t len);
std::size_t write_full(int fd, const void *buf, std::size_t len);
std::size_t pread_full(int fd, void *buf, std::size_t len, uint64_t pos);
std::size_t pwrite_full(int fd, const void *buf, std::size_t len, uint64_t pos);

}  // namespace vn::common
