/*
 * Defines ArgumentCheck readers for asynchronous bindings, where each refusal is recorded only if
 * none came before, as in the synchronous checks. text and bytes hand back heap copies (CallBuffer
 * and CopiedBytes), so work done later reads the copy rather than JS memory. view_bytes and
 * element_size serve the bytes reader for ArrayBuffers, typed arrays and DataViews, while index
 * and descriptor build on read_safe_index. Here the recorded error is turned only into a rejected
 * promise through rejection().
 */
#include "module/async_arguments.h"

#include <cstring>

#include "module/async_task.h"
#include "module/byte_args.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

std::size_t element_size(napi_typedarray_type type) {
  switch (type) {
    case napi_int16_array:
    case napi_uint16_array:
      return 2;
    case napi_int32_array:
    case napi_uint32_array:
    case napi_float32_array:
      return 4;
    case napi_float64_array:
    case napi_bigint64_array:
    case napi_biguint64_array:
      return 8;
    default:
      return 1;
  }
}

// The address and byte length of an ArrayBuffer or a view of one.
bool view_bytes(napi_env env, napi_value value, void *&data, std::size_t &len) {
  bool is = false;
  if (napi_is_arraybuffer(env, value, &is) == napi_ok && is) {
    return napi_get_arraybuffer_info(env, value, &data, &len) == napi_ok;
  }
  if (napi_is_typedarray(env, value, &is) == napi_ok && is) {
    napi_typedarray_type type = napi_uint8_array;
    std::size_t count = 0;
    if (napi_get_typedarray_info(env, value, &type, &count, &data, nullptr,
                                 nullptr) != napi_ok) {
      return false;
    }
    // The element count times the element size gives bytes: an Int32Array of 4 elements gives 16.
    len = count * element_size(type);
    return true;
  }
  if (napi_is_dataview(env, value, &is) == napi_ok && is) {
    return napi_get_dataview_info(env, value, &len, &data, nullptr, nullptr) ==
           napi_ok;
  }
  return false;
}

}  // namespace

void ArgumentCheck::refuse(ArgumentFault fault, int32_t code,
                           const std::string &message) {
  // Later refusals are ignored, so the promise rejects with the first bad argument read.
  if (error_ == nullptr) error_ = argument_error(env_, fault, code, message);
}

napi_value ArgumentCheck::rejection() const {
  return rejected_promise(env_, error_);
}

std::optional<CallBuffer> ArgumentCheck::text(napi_value value, const char *name,
                                            int32_t code) {
  auto text = read_heap_text(env_, value);
  if (!text)
    refuse(ArgumentFault::type, code, std::string(name) + " must be a string");
  return text;
}

HandleRef ArgumentCheck::package(napi_value value, const char *name) {
  const auto token = read_handle(env_, value);
  if (!token) {
    refuse(ArgumentFault::type, VN_QARC_ERR_NO_HANDLE,
           std::string(name) + " must be a package handle (a BigInt)");
    return {};
  }
  HandleRef record = find_handle(HandleKind::package, *token);
  if (!record) {
    refuse(ArgumentFault::type, VN_QARC_ERR_NO_HANDLE,
           std::string(name) +
               " is not a live package handle (closed, or never opened)");
  }
  return record;
}

std::optional<uint64_t> ArgumentCheck::index(napi_value value, const char *name,
                                             int32_t code) {
  const auto number = read_safe_index(env_, value);
  if (!number) {
    refuse(ArgumentFault::range, code,
           std::string(name) + " must be a whole number from 0 to 2^53 - 1");
  }
  return number;
}

std::optional<int> ArgumentCheck::descriptor(napi_value value, const char *name,
                                             int32_t code) {
  // The separate INT32_MAX bound refuses a larger descriptor rather than letting the cast to int
  // cut it.
  const auto number = read_safe_index(env_, value);
  if (!number || *number > INT32_MAX) {
    refuse(ArgumentFault::range, code,
           std::string(name) +
               " must be a file descriptor (a whole number from 0)");
    return std::nullopt;
  }
  return static_cast<int>(*number);
}

std::optional<CopiedBytes> ArgumentCheck::bytes(napi_value value,
                                                const char *name,
                                                int32_t code) {
  void *data = nullptr;
  std::size_t len = 0;
  // A null value counts as the wrong kind, as does a string; only ArrayBuffers and views are
  // copied.
  if (value == nullptr || !view_bytes(env_, value, data, len)) {
    refuse(ArgumentFault::type, code,
           std::string(name) + " must be an ArrayBuffer or a view of one");
    return std::nullopt;
  }
  // The copy is made at once. An empty view still gets a one-byte allocation and skips the memcpy,
  // and a failed allocation is reported as a RangeError.
  CopiedBytes copy{alloc_zeroed(len), len};
  if (!copy.data) {
    refuse(ArgumentFault::range, code,
           std::string(name) + " is too large to copy");
    return std::nullopt;
  }
  if (len != 0) std::memcpy(copy.data.get(), data, len);
  return copy;
}

napi_value ArgumentCheck::progress(napi_value value, int32_t code) {
  // Null is returned for undefined and on refusal alike, so callers check the recorded error to
  // tell them apart.
  if (is_undefined(env_, value)) return nullptr;
  if (!is_function(env_, value)) {
    refuse(ArgumentFault::type, code,
           "onProgress must be a function when given");
    return nullptr;
  }
  return value;
}

}  // namespace vn::js
