// Byte arguments of the newer JS functions: a string (its UTF-8 bytes), an
// ArrayBuffer, or any ArrayBufferView (typed arrays of every element type,
// Buffer, DataView). Views and buffers are read in place for the length of
// the call; a string is copied, and the copy is wiped when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "module/call_frame.h"
#include "module/napi_host.h"

namespace vn::js {

class ByteArg {
 public:
  ByteArg() = default;
  ByteArg(ByteArg &&) noexcept = default;
  ByteArg &operator=(ByteArg &&) noexcept = default;

  const unsigned char *data() const { return data_; }
  std::size_t size() const { return size_; }
  // The bytes as text for the library's text arguments.
  const char *text() const { return reinterpret_cast<const char *>(data_); }

 private:
  friend std::optional<ByteArg> read_byte_arg(napi_env env, napi_value value);
  friend std::optional<ByteArg> read_string_arg(napi_env env, napi_value value);
  HeapBuffer copy_;  // the string's bytes, when the argument was a string
  const unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
};

// Empty for any other type (undefined and null included).
std::optional<ByteArg> read_byte_arg(napi_env env, napi_value value);

// A string argument copied out exactly (no cut), for key and ciphertext
// texts; empty for any other type.
std::optional<ByteArg> read_string_arg(napi_env env, napi_value value);

// A property of an options object; undefined when `options` is undefined
// or the property is absent. Empty when `options` is neither an object nor
// undefined.
std::optional<napi_value> read_option(napi_env env, napi_value options, const char *name);

bool is_undefined(napi_env env, napi_value value);

napi_value bool_result(napi_env env, bool value);

}  // namespace vn::js
