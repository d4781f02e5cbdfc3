// Ownership of an open directory stream.
#pragma once

#include <dirent.h>

#include <memory>

namespace vn::common {

struct DirCloser {
  void operator()(DIR *dir) const noexcept { ::closedir(dir); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

}  // namespace vn::common
