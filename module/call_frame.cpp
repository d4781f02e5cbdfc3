/*
 * Owns the heap memory and the argument conversions of the binding functions. Buffers come from
 * calloc through alloc_zeroed and are freed by BufferRelease, which first wipes those marked
 * secret. The readers check the JS type before converting and answer empty on any mismatch or API
 * failure. make_output gives a zeroed buffer for the library to fill, and the result helpers turn
 * the outcome back into JS values, which are undefined when creation fails.
 */
#include "module/call_frame.h"

#include <cmath>
#include <cstring>

#include "crypto/secure_memory.h"

namespace vn::js {

void BufferRelease::operator()(char *p) const noexcept {
  if (p == nullptr) return;
  if (wipe_len != 0) vn::crypto::secure_wipe(p, wipe_len);
  std::free(p);
}

// A zero size still takes one byte so calloc has something to hand back. A secret buffer's wipe
// length is the allocated size, so that byte is wiped too.
HeapBuffer alloc_zeroed(std::size_t size, Secret secret) {
  const std::size_t allocated = size == 0 ? 1 : size;
  return HeapBuffer(static_cast<char *>(std::calloc(allocated, 1)),
                    BufferRelease{secret == Secret::yes ? allocated : 0});
}

namespace {

bool is_type(napi_env env, napi_value value, napi_valuetype expected) {
  napi_valuetype type = napi_undefined;
  return value != nullptr && napi_typeof(env, value, &type) == napi_ok &&
         type == expected;
}

}  // namespace

// The string is measured first, then copied into n + 100 bytes: a 10-byte string gets a 110-byte
// buffer with len 10. The cap keeps n + 100, and so len, within 32 bits.
std::optional<CallBuffer> read_heap_text(napi_env env, napi_value value,
                                         Secret secret) {
  if (!is_type(env, value, napi_string)) return std::nullopt;
  std::size_t n = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &n) != napi_ok ||
      n > UINT32_MAX - 100) {
    return std::nullopt;
  }
  CallBuffer text{alloc_zeroed(n + 100, secret), 0};
  if (!text.data) return std::nullopt;
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, text.get(), n + 100, &copied) !=
      napi_ok) {
    return std::nullopt;
  }
  text.len = static_cast<uint32_t>(copied);
  return text;
}

// napi_get_value_string_utf8 writes at most kFixedTextSize - 1 bytes and a terminator, so a longer
// string is cut silently rather than refused.
std::optional<CallBuffer> read_fixed_text(napi_env env, napi_value value,
                                          Secret secret) {
  if (!is_type(env, value, napi_string)) return std::nullopt;
  CallBuffer text{alloc_zeroed(kFixedTextSize, secret), 0};
  if (!text.data) return std::nullopt;
  std::size_t copied = 0;
  if (napi_get_value_string_utf8(env, value, text.get(), kFixedTextSize,
                                 &copied) != napi_ok) {
    return std::nullopt;
  }
  text.len = static_cast<uint32_t>(copied);
  return text;
}

// The BigInt must fit int64 exactly, and its bits are taken as unsigned. For example, -1n reads as
// 0xFFFFFFFFFFFFFFFF, which is the form bigint_result writes for that value, so handles
// round-trip.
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

// Only whole numbers from 0 to 2^53 - 1 pass, so 3.5, -1, NaN and 2^53 are refused. -0 passes as
// 0, since it is neither below 0 nor changed by trunc.
std::optional<uint64_t> read_safe_index(napi_env env, napi_value value) {
  constexpr double kMaxSafe = 9007199254740991.0;  // 2^53 - 1
  if (!is_type(env, value, napi_number)) return std::nullopt;
  double number = 0;
  if (napi_get_value_double(env, value, &number) != napi_ok ||
      !std::isfinite(number) || number < 0 || number > kMaxSafe ||
      std::trunc(number) != number) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(number);
}

bool is_function(napi_env env, napi_value value) {
  return is_type(env, value, napi_function);
}

// napi_get_arraybuffer_info fails for anything but an ArrayBuffer, so typed arrays and strings are
// refused. The bytes are used in place.
std::optional<Bytes> read_bytes(napi_env env, napi_value value) {
  Bytes bytes;
  if (value == nullptr ||
      napi_get_arraybuffer_info(env, value, &bytes.data, &bytes.len) !=
          napi_ok) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<CallBuffer> make_output(uint32_t capacity, Secret secret) {
  CallBuffer out{alloc_zeroed(capacity, secret), capacity};
  if (!out.data) return std::nullopt;
  return out;
}

std::optional<CallBuffer> make_output_of(uint64_t capacity, Secret secret) {
  if (capacity > UINT32_MAX) return std::nullopt;
  return make_output(static_cast<uint32_t>(capacity), secret);
}

// A null return from a callback reaches JS as undefined. The other result helpers fall back to it
// when creation fails.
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

napi_value double_result(napi_env env, double value) {
  napi_value result = nullptr;
  napi_create_double(env, value, &result);
  return result;
}

void free_external_buffer(napi_env, void *data, void *) { std::free(data); }

// Hands the buffer to an external ArrayBuffer without copying. If the runtime refuses that, the
// bytes are copied into a new ArrayBuffer, and buffer frees its own memory on return.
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
