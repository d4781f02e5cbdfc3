#include "module/call_frame.h"

#include <cstring>

namespace vn::js {

pthread_mutex_t core_call_mutex = PTHREAD_MUTEX_INITIALIZER;

HeapBuffer alloc_zeroed(std::size_t size) {
  return HeapBuffer(static_cast<char *>(std::calloc(size == 0 ? 1 : size, 1)));
}

namespace {

bool is_type(napi_env env, napi_value value, napi_valuetype expected) {
  napi_valuetype type = napi_undefined;
  return value != nullptr && napi_typeof(env, value, &type) == napi_ok &&
         type == expected;
}

}  // namespace

std::optional<HeapText> read_heap_text(napi_env env, napi_value value) {
  if (!is_type(env, value, napi_string)) return std::nullopt;
  std::size_t n = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &n) != napi_ok ||
      n > UINT32_MAX - 100) {
    return std::nullopt;
  }
  HeapText text{alloc_zeroed(n + 100), 0};
  if (!text.data) return std::nullopt;
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, text.get(), n + 100, &copied) !=
      napi_ok) {
    return std::nullopt;
  }
  text.len = static_cast<uint32_t>(copied);
  return text;
}

std::optional<FixedText> read_fixed_text(napi_env env, napi_value value) {
  if (!is_type(env, value, napi_string)) return std::nullopt;
  FixedText text{alloc_zeroed(kFixedTextSize), 0};
  if (!text.data) return std::nullopt;
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, text.get(), kFixedTextSize,
                                 &copied) != napi_ok) {
    return std::nullopt;
  }
  text.len = static_cast<uint32_t>(copied);
  return text;
}

std::optional<uint64_t> read_handle(napi_env env, napi_value value) {
  if (!is_type(env, value, napi_bigint)) return std::nullopt;
  int64_t bits = 0;
  bool lossless = false;
  if (napi_get_value_bigint_int64(env, value, &bits, &lossless) != napi_ok ||
      !lossless) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(bits);
}

std::optional<int32_t> read_int32(napi_env env, napi_value value) {
  if (!is_type(env, value, napi_number)) return std::nullopt;
  int32_t number = 0;
  if (napi_get_value_int32(env, value, &number) != napi_ok) return std::nullopt;
  return number;
}

std::optional<Bytes> read_bytes(napi_env env, napi_value value) {
  Bytes bytes;
  if (value == nullptr ||
      napi_get_arraybuffer_info(env, value, &bytes.data, &bytes.len) !=
          napi_ok) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<OutBuffer> make_output(uint32_t capacity) {
  OutBuffer out{alloc_zeroed(capacity), capacity};
  if (!out.data) return std::nullopt;
  return out;
}

std::optional<OutBuffer> make_output_of(uint64_t capacity) {
  if (capacity > UINT32_MAX) return std::nullopt;
  return make_output(static_cast<uint32_t>(capacity));
}

napi_value undefined_result(napi_env) { return nullptr; }

napi_value string_result(napi_env env, const char *text, std::size_t len) {
  napi_value result = nullptr;
  napi_create_string_utf8(env, text, len, &result);
  return result;
}

napi_value int32_result(napi_env env, int32_t value) {
  napi_value result = nullptr;
  napi_create_int32(env, value, &result);
  return result;
}

napi_value int64_result(napi_env env, int64_t value) {
  napi_value result = nullptr;
  napi_create_int64(env, value, &result);
  return result;
}

napi_value bigint_result(napi_env env, uint64_t value) {
  napi_value result = nullptr;
  napi_create_bigint_int64(env, static_cast<int64_t>(value), &result);
  return result;
}

void free_external_buffer(napi_env, void *data, void *) { std::free(data); }

napi_value external_bytes_result(napi_env env, HeapBuffer buffer,
                                 std::size_t len) {
  napi_value result = nullptr;
  if (napi_create_external_arraybuffer(env, buffer.get(), len,
                                       free_external_buffer, nullptr,
                                       &result) == napi_ok) {
    buffer.release();  // now owned by the ArrayBuffer's finaliser
    return result;
  }
  void *copy = nullptr;
  if (napi_create_arraybuffer(env, len, &copy, &result) != napi_ok) {
    return undefined_result(env);
  }
  if (len != 0) std::memcpy(copy, buffer.get(), len);
  return result;
}

napi_value object_result(napi_env env, std::initializer_list<Field> fields) {
  napi_value result = nullptr;
  if (napi_create_object(env, &result) != napi_ok) return undefined_result(env);
  for (const Field &field : fields) {
    napi_set_named_property(env, result, field.name, field.value);
  }
  return result;
}

}  // namespace vn::js
