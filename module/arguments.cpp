/*
 * Turns JS argument values into native values, and native results back into JS values, for the
 * module's bindings. The plain readers check a value's kind with type_of and give an empty
 * optional on any mismatch. ArgumentCheck wraps them and records only the first refusal as an
 * error, so a binding can read every argument and then test ok() once before throwing or
 * rejecting. Strings are copied into zero-filled heap buffers from alloc_zeroed, while
 * ArrayBuffers and views are read in place through view_bytes unless copied_bytes takes a copy.
 * Results go the other way, with bytes_result handing an owned buffer to a JS ArrayBuffer.
 */
#include "module/arguments.h"

#include <cmath>
#include <cstring>

#include "crypto/secure_memory.h"
#include "module/async_task.h"
#include "module/napi_call.h"
#include "vornaltcore/package.h"

namespace vn::js {

// Runs when a HeapBuffer is reset or destroyed. A null pointer is skipped, and wipe_len is zero
// for a non-secret buffer, so that buffer is freed without a wipe.
void BufferRelease::operator()(char *p) const noexcept {
  if (p == nullptr) return;
  if (wipe_len != 0) vn::crypto::secure_wipe(p, wipe_len);
  std::free(p);
}

// One byte is allocated for size 0, so an empty buffer still has a non-null pointer, and the wipe
// length covers the whole allocation: a secret of 0 bytes still has its 1 byte wiped. A failed
// calloc gives a null HeapBuffer, which callers test through data.
HeapBuffer alloc_zeroed(std::size_t size, Secret secret) {
  const std::size_t allocated = size == 0 ? 1 : size;
  return HeapBuffer(static_cast<char *>(std::calloc(allocated, 1)),
                    BufferRelease{secret == Secret::yes ? allocated : 0});
}

namespace {

// A null value and a failed napi_typeof both read as undefined, so callers treat them as a missing
// argument rather than as a separate error.
napi_valuetype type_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (value == nullptr || napi_typeof(env, value, &type) != napi_ok) {
    return napi_undefined;
  }
  return type;
}

// Bytes per element of a typed array kind; the one-byte kinds fall to the default.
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

// The address and byte length of an ArrayBuffer or a view of one (only the
// view's own bytes).
bool view_bytes(napi_env env, napi_value value, void *&data,
                std::size_t &len) {
  // The kinds are tried in this order: ArrayBuffer, typed array, DataView. A value of none of
  // these kinds, or a failed info call, gives false.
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
    // Typed array info gives an element count, not a byte count: a Float64Array of 3 elements
    // gives 3 * 8 = 24 bytes.
    len = count * element_size(type);
    return true;
  }
  if (napi_is_dataview(env, value, &is) == napi_ok && is) {
    return napi_get_dataview_info(env, value, &len, &data, nullptr,
                                  nullptr) == napi_ok;
  }
  return false;
}

// An empty area still gets an address: the library's functions refuse a
// null pointer even with a zero length.
const unsigned char kNoBytes[1] = {0};

// Node-API writes at most capacity - 1 bytes plus a terminating zero, and sets size to the bytes
// written without the zero. If the copy call fails, the fresh buffer is dropped, and wiped first
// when it is secret.
std::optional<OwnedBytes> copy_text(napi_env env, napi_value value,
                                    std::size_t capacity, Secret secret) {
  OwnedBytes text{alloc_zeroed(capacity, secret), 0};
  if (!text.data) return std::nullopt;
  if (napi_get_value_string_utf8(env, value, text.get(), capacity,
                                 &text.size) != napi_ok) {
    return std::nullopt;
  }
  return text;
}

// Only A to Z are lowered, so any other byte must match exactly. 'Gzip' matches 'gzip', but 'gzip
// ' does not, because the lengths 5 and 4 differ.
bool same_ignoring_case(std::string_view a, const char *b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// ---- Plain readers ----

bool is_undefined(napi_env env, napi_value value) {
  return type_of(env, value) == napi_undefined;
}

bool is_function(napi_env env, napi_value value) {
  return type_of(env, value) == napi_function;
}

// The first call, with a null buffer, only measures the UTF-8 length n. The copy then gets n + 1
// bytes, so the whole text and its terminating zero fit. A length of UINT32_MAX or more is refused
// so that the size fits the core's 32-bit lengths.
std::optional<OwnedBytes> read_text(napi_env env, napi_value value,
                                    Secret secret) {
  if (type_of(env, value) != napi_string) return std::nullopt;
  std::size_t n = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &n) != napi_ok ||
      n >= UINT32_MAX) {
    return std::nullopt;
  }
  return copy_text(env, value, n + 1, secret);
}

// There is no measuring call, so the buffer is the same size for every text: a 5-byte string still
// takes kFixedTextSize bytes, with size 5.
std::optional<OwnedBytes> read_fixed_text(napi_env env, napi_value value,
                                          Secret secret) {
  if (type_of(env, value) != napi_string) return std::nullopt;
  return copy_text(env, value, kFixedTextSize, secret);
}

std::optional<BytesArg> read_bytes(napi_env env, napi_value value,
                                   bool strings) {
  BytesArg arg;
  // Strings are taken only when strings is true; copied_bytes passes false, so a string is refused
  // there.
  if (type_of(env, value) == napi_string) {
    if (!strings) return std::nullopt;
    // Key texts and messages alike: the copy is wiped when released.
    auto copy = read_text(env, value, Secret::yes);
    if (!copy) return std::nullopt;
    // data_ points into the heap buffer rather than into the BytesArg itself, so it stays valid
    // when arg is moved out on return.
    arg.copy_ = std::move(*copy);
    arg.data_ = arg.copy_.bytes();
    arg.size_ = arg.copy_.size;
    return arg;
  }
  void *data = nullptr;
  if (value == nullptr || !view_bytes(env, value, data, arg.size_)) {
    return std::nullopt;
  }
  // A null address is treated as empty, and every empty view is given kNoBytes, so data() is not
  // null on this path.
  if (data == nullptr) arg.size_ = 0;
  arg.data_ = arg.size_ > 0 ? static_cast<const unsigned char *>(data)
                            : kNoBytes;
  return arg;
}

// The BigInt is read as signed 64 bits and then reinterpreted, which undoes the cast in
// bigint_result. A token of 2^63 goes out as the BigInt -2^63 and comes back as 2^63. A positive
// BigInt of 2^63 is not lossless and is refused.
std::optional<uint64_t> read_handle(napi_env env, napi_value value) {
  if (type_of(env, value) != napi_bigint) return std::nullopt;
  int64_t bits = 0;
  bool lossless = false;
  if (napi_get_value_bigint_int64(env, value, &bits, &lossless) != napi_ok ||
      !lossless) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(bits);
}

// napi_get_value_int32 does the conversion itself: 3.7 gives 3, a non-finite number gives 0, and
// an out-of-range number keeps only its low 32 bits instead of being refused.
std::optional<int32_t> read_int32(napi_env env, napi_value value) {
  if (type_of(env, value) != napi_number) return std::nullopt;
  int32_t number = 0;
  if (napi_get_value_int32(env, value, &number) != napi_ok) return std::nullopt;
  return number;
}

// NaN and infinities are refused before the comparisons. Then -1 fails the min test and 2.5 fails
// the trunc test. The final cast is exact because the number is whole and at most max.
std::optional<uint64_t> read_whole(napi_env env, napi_value value,
                                   uint64_t min, uint64_t max) {
  if (type_of(env, value) != napi_number) return std::nullopt;
  double number = 0;
  if (napi_get_value_double(env, value, &number) != napi_ok ||
      !std::isfinite(number) || number < static_cast<double>(min) ||
      number > static_cast<double>(max) || std::trunc(number) != number) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(number);
}

// When options is undefined, the undefined value itself comes back, not an empty optional, so
// callers read every option the same way. null, numbers and strings are refused.
// napi_get_named_property runs any getter and gives undefined for an absent property.
std::optional<napi_value> read_option(napi_env env, napi_value options,
                                      const char *name) {
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  if (is_undefined(env, options)) return undefined;
  if (type_of(env, options) != napi_object) return std::nullopt;
  napi_value value = nullptr;
  if (napi_get_named_property(env, options, name, &value) != napi_ok) {
    return std::nullopt;
  }
  return value;
}

// ---- Checked readers ----

void ArgumentCheck::refuse(ArgumentFault fault, int32_t code,
                           const std::string &message) {
  // Only the first refusal is kept. The error reported is therefore the earliest bad argument in
  // the order the binding reads them.
  if (error_ == nullptr) error_ = argument_error(env_, fault, code, message);
}

// Returns null so that a sync binding can return straight away with the exception pending.
napi_value ArgumentCheck::thrown() const {
  napi_throw(env_, error_);
  return nullptr;
}

napi_value ArgumentCheck::rejection() const {
  return rejected_promise(env_, error_);
}

std::optional<OwnedBytes> ArgumentCheck::text(napi_value value,
                                              const char *name, int32_t code,
                                              Secret secret) {
  auto text = read_text(env_, value, secret);
  if (!text) {
    refuse(ArgumentFault::type, code, std::string(name) + " must be a string");
  }
  return text;
}

std::optional<BytesArg> ArgumentCheck::bytes(napi_value value,
                                             const char *name, int32_t code) {
  // Strings are accepted here through read_bytes' default: a string is copied and wiped on
  // release, while buffers and views are read in place.
  auto bytes = read_bytes(env_, value);
  if (!bytes) {
    refuse(ArgumentFault::type, code,
           std::string(name) +
               " must be a string, an ArrayBuffer or a view of one");
  } else if (!bytes->fits_32_bits()) {
    // A buffer or view can be longer than the core's 32-bit lengths, so its length is checked
    // here. In the type case the empty optional from read_bytes is returned as it is.
    refuse(ArgumentFault::range, code,
           std::string(name) + " is longer than 4 GiB - 1 bytes");
    return std::nullopt;
  }
  return bytes;
}

std::optional<OwnedBytes> ArgumentCheck::copied_bytes(napi_value value,
                                                      const char *name,
                                                      int32_t code) {
  // Strings are refused here, and the bytes are copied at once, while still on the JS thread.
  const auto view = read_bytes(env_, value, false);
  if (!view) {
    refuse(ArgumentFault::type, code,
           std::string(name) + " must be an ArrayBuffer or a view of one");
    return std::nullopt;
  }
  // alloc_zeroed keeps one byte for an empty view, so the copy is non-null with size 0, and the
  // memcpy is skipped.
  OwnedBytes copy{alloc_zeroed(view->size()), view->size()};
  if (!copy.data) {
    refuse(ArgumentFault::range, code,
           std::string(name) + " is too large to copy");
    return std::nullopt;
  }
  if (copy.size != 0) std::memcpy(copy.get(), view->data(), copy.size);
  return copy;
}

HandleRef ArgumentCheck::package(napi_value value, const char *name) {
  // Both faults use VN_QARC_ERR_NO_HANDLE whatever code the caller has, and both are TypeErrors.
  // An empty HandleRef is returned for a non-BigInt, and the failed lookup result for a stale
  // token.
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

std::optional<uint64_t> ArgumentCheck::whole(napi_value value,
                                             const char *name, int32_t code,
                                             uint64_t min, uint64_t max) {
  const auto number = read_whole(env_, value, min, max);
  if (!number) {
    // The message names the upper bound: the default max is printed as 2^53 - 1, and any other max
    // in decimal.
    const std::string range =
        max == kMaxSafeInteger ? std::string("2^53 - 1") : std::to_string(max);
    refuse(ArgumentFault::range, code,
           std::string(name) + " must be a whole number from " +
               std::to_string(min) + " to " + range);
  }
  return number;
}

std::optional<int> ArgumentCheck::descriptor(napi_value value,
                                             const char *name, int32_t code) {
  // The range 0 to INT32_MAX keeps the cast to int from overflowing; -1 and 2.5 are refused.
  const auto number = read_whole(env_, value, 0, INT32_MAX);
  if (!number) {
    refuse(ArgumentFault::range, code,
           std::string(name) +
               " must be a file descriptor (a whole number from 0)");
    return std::nullopt;
  }
  return static_cast<int>(*number);
}

std::optional<ArgumentCheck::DescriptorRange> ArgumentCheck::descriptor_range(
    napi_value fd, napi_value offset, napi_value length) {
  // All three are read before the test, so every argument is checked, though only the first
  // refusal is recorded.
  const auto fd_number = descriptor(fd, "fd", VN_QARC_ERR_OPEN);
  const auto offset_number = whole(offset, "offset", VN_QARC_ERR_OPEN);
  const auto length_number = whole(length, "length", VN_QARC_ERR_OPEN);
  if (!fd_number || !offset_number || !length_number) return std::nullopt;
  return DescriptorRange{*fd_number, *offset_number, *length_number};
}

std::optional<std::size_t> ArgumentCheck::choice(
    napi_value value, const char *name, int32_t code,
    std::initializer_list<const char *> choices) {
  // The list of accepted names is built in advance for either message: choices {"zip", "tar"} give
  // 'zip', 'tar'.
  std::string names;
  for (const char *choice : choices) {
    names += names.empty() ? "'" : ", '";
    names += choice;
    names += "'";
  }
  const auto text = read_text(env_, value);
  if (!text) {
    refuse(ArgumentFault::type, code,
           std::string(name) + " must be a string: " + names);
    return std::nullopt;
  }
  // position counts the choices in the order given, so the first match wins and its index is
  // returned. A non-string is a TypeError; a string that matches no choice is a RangeError.
  std::size_t position = 0;
  for (const char *choice : choices) {
    if (same_ignoring_case({text->get(), text->size}, choice)) return position;
    ++position;
  }
  refuse(ArgumentFault::range, code,
         std::string(name) + " must be one of " + names);
  return std::nullopt;
}

std::optional<napi_value> ArgumentCheck::option(napi_value options,
                                                const char *name,
                                                int32_t code) {
  // Only an options value that is neither an object nor undefined is refused; a missing property
  // comes back as undefined.
  auto value = read_option(env_, options, name);
  if (!value) {
    refuse(ArgumentFault::type, code,
           std::string("options must be an object when given (reading ") +
               name + ")");
  }
  return value;
}

// Null is returned both for undefined and on refusal, so callers check ok() to tell no callback
// from a bad one.
napi_value ArgumentCheck::progress(napi_value value, int32_t code) {
  if (is_undefined(env_, value)) return nullptr;
  if (!is_function(env_, value)) {
    refuse(ArgumentFault::type, code,
           "onProgress must be a function when given");
    return nullptr;
  }
  return value;
}

// ---- Results ----

std::optional<OwnedBytes> make_output(uint64_t capacity, Secret secret) {
  // The capacity must fit the 32-bit in/out length the core writes back. size starts as the
  // capacity: make_output(triple_length(10)) gives a zeroed 30-byte buffer with size 30.
  if (capacity > UINT32_MAX) return std::nullopt;
  OwnedBytes out{alloc_zeroed(capacity, secret), capacity};
  if (!out.data) return std::nullopt;
  return out;
}

// Returning null from a Node-API callback gives JS undefined.
napi_value undefined_result(napi_env) { return nullptr; }

// len is a byte count, so text need not be zero-terminated.
napi_value string_result(napi_env env, const char *text, std::size_t len) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_create_string_utf8(env, text, len, &result));
  return result;
}

napi_value string_result(napi_env env, const OwnedBytes &text) {
  return string_result(env, text.get(), text.size);
}

napi_value int32_result(napi_env env, int32_t value) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_create_int32(env, value, &result));
  return result;
}

napi_value int64_result(napi_env env, int64_t value) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_create_int64(env, value, &result));
  return result;
}

// The uint64_t goes through int64_t, so values from 2^63 up become negative BigInts; read_handle
// reverses the cast.
napi_value bigint_result(napi_env env, uint64_t value) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_create_bigint_int64(env, static_cast<int64_t>(value),
                                             &result));
  return result;
}

napi_value bool_result(napi_env env, bool value) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_get_boolean(env, value, &result));
  return result;
}

// The text buffer holds 64 digits, so len is capped at 32 bytes. Each byte gives two digits, high
// nibble first: 0x3c gives "3c".
napi_value hex_result(napi_env env, const unsigned char *bytes, uint32_t len) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[64];
  if (len > sizeof text / 2) len = sizeof text / 2;
  for (uint32_t i = 0; i < len; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return string_result(env, text, 2 * len);
}

namespace {

// Finaliser of the external ArrayBuffer. The memory came from calloc in alloc_zeroed, so free
// matches it.
void free_external_buffer(napi_env, void *data, void *) { std::free(data); }

}  // namespace

// Empty bytes skip the external path and get a fresh zero-length ArrayBuffer. If the host refuses
// the external buffer, the bytes are copied, and bytes frees its own memory on return.
napi_value bytes_result(napi_env env, OwnedBytes bytes) {
  napi_value result = nullptr;
  if (bytes.size != 0 &&
      napi_create_external_arraybuffer(env, bytes.get(), bytes.size,
                                       free_external_buffer, nullptr,
                                       &result) == napi_ok) {
    bytes.data.release();  // now owned by the ArrayBuffer's finaliser
    return result;
  }
  void *copy = nullptr;
  VN_NAPI_CALL(env, napi_create_arraybuffer(env, bytes.size, &copy, &result));
  if (bytes.size != 0) std::memcpy(copy, bytes.get(), bytes.size);
  return result;
}

napi_value object_result(napi_env env, std::initializer_list<Field> fields) {
  napi_value result = nullptr;
  VN_NAPI_CALL(env, napi_create_object(env, &result));
  for (const Field &field : fields) {
    VN_NAPI_CALL(env, napi_set_named_property(env, result, field.name,
                                              field.value));
  }
  return result;
}

// Nothing is thrown if an exception is already pending or the check fails, so the first JS error
// is the one seen. Otherwise the last Node-API error message is thrown, or a generic one.
void raise_napi_failure(napi_env env) noexcept {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok || pending) return;
  const napi_extended_error_info *info = nullptr;
  const char *message =
      napi_get_last_error_info(env, &info) == napi_ok && info != nullptr &&
              info->error_message != nullptr
          ? info->error_message
          : "a Node-API call failed";
  napi_throw_error(env, nullptr, message);
}

}  // namespace vn::js
