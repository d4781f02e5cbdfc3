// Opening paths that someone else may have planted: a FIFO with nobody at
// its other end is refused at once instead of waited on. What opens is then
// used with ordinary (blocking) reads and writes, so a pipe with a writer
// or a reader still streams as it would.
#pragma once

#include "common/fd.h"

namespace vn::common {

// (open_read of common/fd.h is the reading side.)

// Opens `path` for writing with `flags` added (O_CREAT, O_TRUNC, ...;
// `mode` for a new file). A FIFO with no reader fails with ENXIO.
Fd open_output(const char *path, int flags = 0, unsigned mode = 0666) noexcept;

}  // namespace vn::common
