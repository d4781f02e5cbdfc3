// Creating the missing parent directories of a file path.
#pragma once

namespace vn::common {

// Creates, outermost first and with mode 0777 (under the process umask),
// every directory named before the last '/' of `path` (one trailing '/' is
// dropped first; the last component is never created). Failures are ignored:
// a real obstacle shows up when the file itself cannot be opened. May throw
// std::bad_alloc.
void make_parent_dirs(const char *path);

}  // namespace vn::common
