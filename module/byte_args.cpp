/*
 * Turns JS arguments into byte ranges for library calls and reads options objects. A string is
 * measured, then copied into a zeroed buffer that is wiped on release. An ArrayBuffer, typed array
 * or DataView is used in place, with its size counted in bytes. Every range handed back has a
 * non-null data pointer, even when it is empty, and read_option with is_undefined lets an absent
 * options object stand for all defaults.
 */
#include "module/byte_args.h"

#include <cstring>

namespace vn::js {
namespace {

napi_valuetype type_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (value == nullptr || napi_typeof(env, value, &type) != napi_ok) return napi_undefined;
  return type;
}

// napi_get_typedarray_info counts elements, not bytes, so this scales the count: a Float64Array of
// 3 elements is 24 bytes. The default of 1 covers the 8-bit arrays, and Buffer is one of them.
std::size_t element_size(napi_typedarray_type type) {
  switch (type) {
    case napi_int16_array:
    case napi_uint16_array: return 2;
    case napi_int32_array:
    case napi_uint32_array:
    case napi_float32_array: return 4;
    case napi_float64_array:
    case napi_bigint64_array:
    case napi_biguint64_array: return 8;
    default: return 1;
  }
}

// An empty area still gets an address: the library's functions refuse a
// null pointer even with a zero length.
const unsigned char kNoBytes[1] = {0};

}  // namespace

std::optional<ByteArg> read_string_arg(napi_env env, napi_value value) {
  if (type_of(env, value) != napi_string) return std::nullopt;
  std::size_t n = 0;
  // The first pass measures the UTF-8 length without the terminator. The cap keeps n + 1 within 32
  // bits.
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &n) != napi_ok || n > UINT32_MAX - 1) {
    return std::nullopt;
  }
  ByteArg arg;
  // Key texts and messages alike: the copy is wiped when released.
  arg.copy_ = alloc_zeroed(n + 1, Secret::yes);
  if (!arg.copy_) return std::nullopt;
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, arg.copy_.get(), n + 1, &copied) != napi_ok) {
    return std::nullopt;
  }
  arg.data_ = reinterpret_cast<const unsigned char *>(arg.copy_.get());
  arg.size_ = copied;
  return arg;
}

std::optional<ByteArg> read_byte_arg(napi_env env, napi_value value) {
  if (value == nullptr) return std::nullopt;
  if (type_of(env, value) == napi_string) return read_string_arg(env, value);
  ByteArg arg;
  void *data = nullptr;
  bool is = false;
  if (napi_is_arraybuffer(env, value, &is) == napi_ok && is) {
    if (napi_get_arraybuffer_info(env, value, &data, &arg.size_) != napi_ok) return std::nullopt;
  } else if (napi_is_typedarray(env, value, &is) == napi_ok && is) {
    napi_typedarray_type type;
    std::size_t length = 0;
    if (napi_get_typedarray_info(env, value, &type, &length, &data, nullptr, nullptr) !=
        napi_ok) {
      return std::nullopt;
    }
    arg.size_ = length * element_size(type);
  } else if (napi_is_dataview(env, value, &is) == napi_ok && is) {
    if (napi_get_dataview_info(env, value, &arg.size_, &data, nullptr, nullptr) != napi_ok) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // A null or empty area gets kNoBytes. A null pointer also forces the size to 0, so size_ never
  // claims more bytes than data_ points at.
  arg.data_ = data != nullptr && arg.size_ > 0 ? static_cast<const unsigned char *>(data) : kNoBytes;
  if (data == nullptr) arg.size_ = 0;
  return arg;
}

bool is_undefined(napi_env env, napi_value value) {
  return value == nullptr || type_of(env, value) == napi_undefined;
}

// napi_typeof reports null as null, not as an object, so null options give an empty result rather
// than defaults. Reading the property can run a getter.
std::optional<napi_value> read_option(napi_env env, napi_value options, const char *name) {
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  if (is_undefined(env, options)) return undefined;
  if (type_of(env, options) != napi_object) return std::nullopt;
  napi_value value = nullptr;
  if (napi_get_named_property(env, options, name, &value) != napi_ok) return std::nullopt;
  return value;
}

napi_value bool_result(napi_env env, bool value) {
  napi_value result = nullptr;
  napi_get_boolean(env, value, &result);
  return result;
}

}  // namespace vn::js
