// Owners for memory from malloc, including what the C interface hands over
// to be released with free().
#pragma once

#include <cstdlib>
#include <memory>

namespace vn::common {

struct FreeDeleter {
  void operator()(void *p) const noexcept { std::free(p); }
};

template <typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace vn::common
