// The one guard of the C interface's entry points: no C++ exception may
// cross into a C caller. Every extern "C" definition of a folder that uses
// C++ facilities able to throw (allocation, strings, containers) runs its
// body through guard_c_entry.
#pragma once

#include <type_traits>

namespace vn::common {

// Runs `body` and returns its result, or `on_exception` when it throws.
template <typename Body, typename R = std::invoke_result_t<Body &>>
R guard_c_entry(std::type_identity_t<R> on_exception, Body &&body) noexcept {
  try {
    return body();
  } catch (...) {
    return on_exception;
  }
}

}  // namespace vn::common
