// Argument reading for the asynchronous functions. Each reader returns the
// value or notes the first bad argument; a function whose check is not ok
// returns `rejection()`, a promise rejected with a TypeError or RangeError
// {code, message} naming the argument, without reaching the core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "module/call_frame.h"
#include "module/handle_registry.h"
#include "module/rejection.h"

namespace vn::js {

// Bytes copied out of an ArrayBuffer or a view of one on the JS thread, so
// that the work never touches memory JS may change or release meanwhile.
struct CopiedBytes {
  HeapBuffer data;
  std::size_t len = 0;
};

class ArgumentCheck {
 public:
  explicit ArgumentCheck(napi_env env) : env_(env) {}

  // A string; `code` is the status of a missing path in this call.
  std::optional<CallBuffer> text(napi_value value, const char *name,
                               int32_t code);
  // A live package handle (a BigInt token); -3001 otherwise.
  HandleRef package(napi_value value, const char *name);
  // A whole number from 0 to 2^53 - 1.
  std::optional<uint64_t> index(napi_value value, const char *name,
                                int32_t code);
  // A descriptor: a whole number from 0 to 2^31 - 1.
  std::optional<int> descriptor(napi_value value, const char *name,
                                int32_t code);
  // The bytes of an ArrayBuffer, a typed array or a DataView.
  std::optional<CopiedBytes> bytes(napi_value value, const char *name,
                                   int32_t code);
  // An optional progress callback: the function, or null for undefined.
  napi_value progress(napi_value value, int32_t code);

  bool ok() const { return error_ == nullptr; }
  napi_value rejection() const;

 private:
  void refuse(ArgumentFault fault, int32_t code, const std::string &message);

  napi_env env_;
  napi_value error_ = nullptr;
};

}  // namespace vn::js
