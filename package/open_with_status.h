// Opening a package with the reason of a failure. The C interface's open
// gives a handle or null; callers that tell their users why an open failed
// (the JS module's promises) take the status from here instead of opening
// the file a second time to guess it.
#pragma once

#include <cstdint>

#include "vornaltcore/package.h"

namespace vn::qarc {

// Opens the package at `path`, or the one in [offset, offset + length) of
// the file open as `fd`, with its encrypted index loaded and its lookup
// built. On failure returns null and sets `status`: -1001 (cannot be
// opened, or not a regular file: a FIFO is refused at once, never waited
// on), -1002 (a read came up short, or memory ran out) or -2001 (the index
// cannot be decrypted, parsed or trusted). Never throws.
QarcHandle *open_package_status(const char *path, int32_t &status) noexcept;
QarcHandle *open_package_fd_status(int fd, uint64_t offset, uint64_t length,
                                   int32_t &status) noexcept;

}  // namespace vn::qarc
