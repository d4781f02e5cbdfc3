// The call frame shared by every JS callback: fetching arguments, reading
// them into native buffers, and shaping results. A binding reads its
// arguments with one helper call each, makes the core call and returns one of
// the result helpers. No lock is taken around core calls: the core is
// reentrant, and handles are looked up in handle_registry.h.
//
// Nothing here throws; allocation failures and unreadable arguments come
// back as empty optionals, which bindings answer with their failure result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "module/napi_host.h"

namespace vn::js {

// Whether a buffer holds a secret: a key text, a key seed, a plaintext.
enum class Secret : bool { no, yes };

// Releases a buffer from malloc; the buffer of a secret is wiped over its
// whole allocation first, so that no copy is left in freed memory.
struct BufferRelease {
  std::size_t wipe_len = 0;
  void operator()(char *p) const noexcept;
};
using HeapBuffer = std::unique_ptr<char, BufferRelease>;

// Zero-filled heap buffer of `size` bytes (at least one byte is allocated so
// that an empty output still has a valid address); null when out of memory.
HeapBuffer alloc_zeroed(std::size_t size, Secret secret = Secret::no);

// The native buffer of one argument or one output of a call: a text
// argument copied in (`len` is its exact byte length) or an output buffer
// (`len` is the capacity handed to the core function as its in/out length).
struct CallBuffer {
  HeapBuffer data;
  uint32_t len = 0;
  char *get() const { return data.get(); }
  unsigned char *bytes() const {
    return reinterpret_cast<unsigned char *>(data.get());
  }
};

// Fetches up to N arguments; missing ones are undefined, extra ones ignored.
template <std::size_t N>
std::array<napi_value, N> fetch_args(napi_env env, napi_callback_info info);

// A text argument copied into a zero-filled heap buffer of its UTF-8 length
// + 100 bytes.
std::optional<CallBuffer> read_heap_text(napi_env env, napi_value value,
                                         Secret secret = Secret::no);

// A text argument copied into a zero-filled buffer of 10240 bytes: at most
// 10239 bytes are taken, a longer text is cut.
inline constexpr std::size_t kFixedTextSize = 10240;
std::optional<CallBuffer> read_fixed_text(napi_env env, napi_value value,
                                          Secret secret = Secret::no);

// The 64 bits of a BigInt argument (a handle as the module handed it out).
// A BigInt that does not fit in 64 bits is no handle of ours and is refused
// rather than cut down to one.
std::optional<uint64_t> read_handle(napi_env env, napi_value value);

// A number argument as a signed 32-bit integer.
std::optional<int32_t> read_int32(napi_env env, napi_value value);

// A number argument that is a whole number from 0 to 2^53 - 1 (a safe
// integer): negative, fractional, non-finite or larger numbers are refused,
// never wrapped or cut.
std::optional<uint64_t> read_safe_index(napi_env env, napi_value value);

// Whether the argument is a function.
bool is_function(napi_env env, napi_value value);

// The data address and byte length of an ArrayBuffer argument.
struct Bytes {
  void *data = nullptr;
  std::size_t len = 0;
};
std::optional<Bytes> read_bytes(napi_env env, napi_value value);

// Zero-filled output buffer of `capacity` bytes.
std::optional<CallBuffer> make_output(uint32_t capacity,
                                      Secret secret = Secret::no);

// Output capacities computed from the byte length n of the first text
// argument. They are computed in 64 bits; a binding refuses a capacity that
// does not fit the 32-bit in/out length instead of letting it wrap.
constexpr uint64_t triple_length(uint64_t n) { return 3 * n; }
constexpr uint64_t quadruple_length(uint64_t n) { return 4 * n; }
// The base64 length of n zero-padded up to the next multiple of 16 above n,
// plus 500.
constexpr uint64_t encoded_length(uint64_t n) {
  return 4 * (((n / 16 + 1) * 16 + 2) / 3) + 500;
}
static_assert(encoded_length(0) == 524 && encoded_length(3) == 524 &&
              encoded_length(16) == 544 && encoded_length(100) == 652);
inline constexpr uint32_t kDigestBufferSize = 1024;
// Zero-filled output of a capacity computed as above; empty when the
// capacity exceeds 32 bits or memory runs out.
std::optional<CallBuffer> make_output_of(uint64_t capacity,
                                         Secret secret = Secret::no);

// Result shapes.
napi_value undefined_result(napi_env env);  // the null value: undefined
napi_value string_result(napi_env env, const char *text, std::size_t len);
napi_value int32_result(napi_env env, int32_t value);
napi_value int64_result(napi_env env, int64_t value);
napi_value bigint_result(napi_env env, uint64_t value);
napi_value double_result(napi_env env, double value);
// Hands `buffer` (from malloc) to an external ArrayBuffer whose finaliser
// frees it. A host that refuses external buffers gets a copy in an ordinary
// ArrayBuffer instead; when neither can be made the buffer is freed here and
// undefined returned.
napi_value external_bytes_result(napi_env env, HeapBuffer buffer,
                                 std::size_t len);
// Builds an object with the named fields, set in the order given.
struct Field {
  const char *name;
  napi_value value;
};
napi_value object_result(napi_env env, std::initializer_list<Field> fields);

// ArrayBuffer finaliser: releases the bytes with free.
void free_external_buffer(napi_env env, void *data, void *hint);

template <std::size_t N>
std::array<napi_value, N> fetch_args(napi_env env, napi_callback_info info) {
  std::array<napi_value, N> args{};
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  args.fill(undefined);
  std::size_t argc = N;
  napi_get_cb_info(env, info, &argc, args.data(), nullptr, nullptr);
  return args;
}

// Wraps a binding so that no C++ exception ever reaches the host.
template <napi_value (*Binding)(napi_env, napi_callback_info)>
napi_value guarded(napi_env env, napi_callback_info info) noexcept {
  try {
    return Binding(env, info);
  } catch (...) {
    return undefined_result(env);
  }
}

}  // namespace vn::js
