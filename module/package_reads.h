// Package work shared by the sync and the asynchronous functions: opening a
// package into a token, and reading a whole entry or a range of one into a
// buffer sized by the core's checked 64-bit entry size (a size backed by
// bytes of the package), so a hostile index never sizes an allocation.
// Nothing here touches Node-API, so it runs on worker threads.
#pragma once

#include <cstdint>
#include <string>

#include "module/arguments.h"
#include "module/handle_registry.h"

namespace vn::js {

// Opens the package at `path`, or the one in [offset, offset + length) of
// the file open as `fd`, and registers it as a handle of `owner` (see
// handle_registry.h): its token, or 0 with the package status of the
// failure in `status`.
uint64_t open_package_token(const char *path, HandleOwner owner,
                            int32_t &status) noexcept;
uint64_t open_package_fd_token(int fd, uint64_t offset, uint64_t length,
                               HandleOwner owner, int32_t &status) noexcept;

// "bytes <offset> + <length> of descriptor <fd>": what a failed open of a
// descriptor range names in its message.
std::string descriptor_range_text(int fd, uint64_t offset, uint64_t length);

// Up to `size` bytes of the file entry `entry_path` from `offset`: fewer at
// the end of the entry, none from an offset at or past its end. A package
// status: 0, the core's status (-3005 a directory, -1002 a damaged entry,
// ...), or -1002 when the bytes to read exceed `max_size` or memory.
int32_t read_entry_range(const HandleRecord &package, const char *entry_path,
                         uint64_t offset, uint64_t size, OwnedBytes &out,
                         uint64_t max_size = UINT64_MAX) noexcept;

}  // namespace vn::js
