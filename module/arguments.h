// The argument layer shared by every JS function: one reader per JS kind
// (string, bytes, BigInt handle, whole number in a range, options object,
// callback), the one owned-bytes type, and the result shapes.
//
// Two levels. The plain readers give an empty optional for a value of the
// wrong kind, for the design's functions, whose failure results are fixed
// (undefined, 0n, a status). ArgumentCheck reads through them and records
// the first bad argument as a TypeError or RangeError {code, message}; the
// later functions throw it (sync) or reject with it (promises).
//
// The rule of module/README.md holds for every reader: only `read_option`
// and callbacks can run JS, so a binding reads its options before it takes
// any byte view.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "module/handle_registry.h"
#include "module/napi_host.h"
#include "module/rejection.h"

namespace vn::js {

// Whether a buffer holds a secret: a key text, a key seed, a plaintext.
enum class Secret : bool { no, yes };

// Releases memory from malloc; a secret's memory is wiped over its whole
// allocation first, so that no copy is left in freed memory.
struct BufferRelease {
  std::size_t wipe_len = 0;
  void operator()(char *p) const noexcept;
};
using HeapBuffer = std::unique_ptr<char, BufferRelease>;

// Zero-filled memory of `size` bytes (at least one byte is allocated so that
// an empty buffer still has an address and a terminating zero); null when
// out of memory.
HeapBuffer alloc_zeroed(std::size_t size, Secret secret = Secret::no);

// Bytes the module owns: a text or bytes copied out of JS, an entry read
// from a package, an output buffer of a core call (`size` its capacity,
// then its length).
struct OwnedBytes {
  HeapBuffer data;
  std::size_t size = 0;
  char *get() const { return data.get(); }
  unsigned char *bytes() const {
    return reinterpret_cast<unsigned char *>(data.get());
  }
  // The 32-bit length the core's text functions take (make_output and the
  // text readers never make more).
  uint32_t len() const { return static_cast<uint32_t>(size); }
  std::string text() const { return std::string(data.get(), size); }
};

// The in/out length of a core call writing into `out`: its capacity going
// in, its length when the call returns (written back at the end of the
// full expression the adaptor appears in).
class InOutLength {
 public:
  explicit InOutLength(OwnedBytes &out) : out_(out), len_(out.len()) {}
  ~InOutLength() { out_.size = len_; }
  InOutLength(const InOutLength &) = delete;
  InOutLength &operator=(const InOutLength &) = delete;
  operator uint32_t *() { return &len_; }

 private:
  OwnedBytes &out_;
  uint32_t len_;
};

// Bytes given by JS: a string's UTF-8 bytes (copied and wiped on release)
// or the bytes of an ArrayBuffer or a view read in place, valid only until
// JS runs again.
class BytesArg {
 public:
  const unsigned char *data() const { return data_; }
  std::size_t size() const { return size_; }
  const char *text() const { return reinterpret_cast<const char *>(data_); }
  bool fits_32_bits() const { return size_ <= UINT32_MAX; }
  uint32_t len() const { return static_cast<uint32_t>(size_); }

 private:
  friend std::optional<BytesArg> read_bytes(napi_env, napi_value, bool);
  OwnedBytes copy_;
  const unsigned char *data_ = nullptr;
  std::size_t size_ = 0;
};

// ---- Plain readers ----

// Fetches up to N arguments; missing ones are undefined, extra ones ignored.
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

bool is_undefined(napi_env env, napi_value value);
bool is_function(napi_env env, napi_value value);

// A string copied whole, zero-terminated.
std::optional<OwnedBytes> read_text(napi_env env, napi_value value,
                                    Secret secret = Secret::no);
// A string copied into a zero-filled buffer of kFixedTextSize bytes: at most
// kFixedTextSize - 1 bytes are taken, a longer text is cut (the key texts of
// the design's SM2 functions).
inline constexpr std::size_t kFixedTextSize = 10240;
std::optional<OwnedBytes> read_fixed_text(napi_env env, napi_value value,
                                          Secret secret = Secret::no);

// An ArrayBuffer or any ArrayBufferView (typed arrays of every element type,
// Buffer, DataView) read in place; with `strings`, a string's UTF-8 bytes
// too. Empty for any other kind.
std::optional<BytesArg> read_bytes(napi_env env, napi_value value,
                                   bool strings = true);

// The 64 bits of a BigInt (a handle as the module handed it out). A BigInt
// that does not fit in 64 bits is no handle of ours and is refused rather
// than cut down to one.
std::optional<uint64_t> read_handle(napi_env env, napi_value value);

// A number that is a signed 32-bit integer (fractions cut, as JS's `| 0`).
std::optional<int32_t> read_int32(napi_env env, napi_value value);

// A number that is a whole number in [min, max] (at most 2^53 - 1): a
// negative, fractional, non-finite or larger number is refused, never
// wrapped or cut.
inline constexpr uint64_t kMaxSafeInteger = (uint64_t{1} << 53) - 1;
std::optional<uint64_t> read_whole(napi_env env, napi_value value,
                                   uint64_t min = 0,
                                   uint64_t max = kMaxSafeInteger);

// A property of an options object (this runs JS: getters); undefined when
// `options` is undefined or the property is absent. Empty when `options` is
// neither an object nor undefined.
std::optional<napi_value> read_option(napi_env env, napi_value options,
                                      const char *name);

// ---- Checked readers ----

class ArgumentCheck {
 public:
  explicit ArgumentCheck(napi_env env) : env_(env) {}

  // A string copied whole; `code` is the status the call fails with.
  std::optional<OwnedBytes> text(napi_value value, const char *name,
                                 int32_t code, Secret secret = Secret::no);
  // Bytes read in place (string, ArrayBuffer or view).
  std::optional<BytesArg> bytes(napi_value value, const char *name,
                                int32_t code);
  // Bytes of an ArrayBuffer or a view copied out on the JS thread, so that
  // work on another thread never touches memory JS may change or release.
  std::optional<OwnedBytes> copied_bytes(napi_value value, const char *name,
                                         int32_t code);
  // A live package handle (a BigInt token); -3001 otherwise.
  HandleRef package(napi_value value, const char *name);
  // A whole number in [min, max].
  std::optional<uint64_t> whole(napi_value value, const char *name,
                                int32_t code, uint64_t min = 0,
                                uint64_t max = kMaxSafeInteger);
  // A descriptor: a whole number from 0 to 2^31 - 1.
  std::optional<int> descriptor(napi_value value, const char *name,
                                int32_t code);
  // (fd, offset, length) of a package lying in a range of an open file;
  // every fault is a RangeError with -1001.
  struct DescriptorRange {
    int fd;
    uint64_t offset, length;
  };
  std::optional<DescriptorRange> descriptor_range(napi_value fd,
                                                  napi_value offset,
                                                  napi_value length);
  // One of `choices`, compared without regard to ASCII case: its position.
  std::optional<std::size_t> choice(napi_value value, const char *name,
                                    int32_t code,
                                    std::initializer_list<const char *> choices);
  // A property of an options object: see read_option.
  std::optional<napi_value> option(napi_value options, const char *name,
                                   int32_t code);
  // An optional progress callback: the function, or null for undefined.
  napi_value progress(napi_value value, int32_t code);

  // A failure found outside the readers (a value out of range, say).
  void refuse(ArgumentFault fault, int32_t code, const std::string &message);

  bool ok() const { return error_ == nullptr; }
  // The error recorded, thrown (sync functions; returns null) or as a
  // rejected promise.
  napi_value thrown() const;
  napi_value rejection() const;

 private:
  napi_env env_;
  napi_value error_ = nullptr;
};

// ---- Results ----

// Output buffer of `capacity` bytes; empty when the capacity does not fit
// the core's 32-bit in/out length or memory runs out.
std::optional<OwnedBytes> make_output(uint64_t capacity,
                                      Secret secret = Secret::no);

// Output capacities computed from the byte length n of the first text
// argument.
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

napi_value undefined_result(napi_env env);  // the null value: undefined
napi_value string_result(napi_env env, const char *text, std::size_t len);
napi_value string_result(napi_env env, const OwnedBytes &text);
napi_value int32_result(napi_env env, int32_t value);
napi_value int64_result(napi_env env, int64_t value);
napi_value bigint_result(napi_env env, uint64_t value);
napi_value bool_result(napi_env env, bool value);
// 64 lowercase hexadecimal digits of a 32-byte digest.
napi_value hex_result(napi_env env, const unsigned char *bytes, uint32_t len);
// Hands `bytes` to an external ArrayBuffer whose finaliser frees them. A
// host that refuses external buffers gets a copy in an ordinary ArrayBuffer
// instead. No bytes: an empty ArrayBuffer.
napi_value bytes_result(napi_env env, OwnedBytes bytes);
// Builds an object with the named fields, set in the order given.
struct Field {
  const char *name;
  napi_value value;
};
napi_value object_result(napi_env env, std::initializer_list<Field> fields);

}  // namespace vn::js
