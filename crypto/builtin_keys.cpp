// The build passes each key as 32 hexadecimal digits, so that any byte
// value survives the trip through the compiler's command line.
#include "crypto/builtin_keys.h"

#include <array>

#include "crypto/sm4/sm4.h"

#if !defined(VN_GENERAL_DECODE_KEY_HEX) || !defined(VN_CONTENT_KEY_HEX) || \
    !defined(VN_CONFIG_KEY_HEX)
#error "the built-in keys are set by the build (crypto/CMakeLists.txt)"
#endif

namespace vn::crypto {

namespace {

// Maps one hexadecimal digit to 0..15 and any other character to 256, which keeps the shift-or in
// parse_key above 255 whichever digit is bad (for example 256 << 4 is 4096), so one check there
// catches both positions.
constexpr unsigned nibble(char c) {
  return c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
         : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                : 256;
}

template <std::size_t N>
constexpr std::array<unsigned char, 16> parse_key(const char (&hex)[N]) {
  // N counts the literal's terminating null, so 33 means exactly 32 digits.
  static_assert(N == 33, "a built-in key is 16 bytes (32 hexadecimal digits)");
  std::array<unsigned char, 16> key{};
  for (std::size_t i = 0; i < 16; ++i) {
    const unsigned v = nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]);
    // Throwing is not allowed in constant evaluation, so a non-hexadecimal digit makes the
    // constexpr initializers below fail to compile.
    if (v > 255) throw "a built-in key must be hexadecimal";
    key[i] = static_cast<unsigned char>(v);
  }
  return key;
}

constexpr auto kGeneral = parse_key(VN_GENERAL_DECODE_KEY_HEX);
constexpr auto kContent = parse_key(VN_CONTENT_KEY_HEX);
constexpr auto kConfig = parse_key(VN_CONFIG_KEY_HEX);

}  // namespace

// Copies the constexpr arrays into the externally linked arrays the header declares; their
// addresses then identify the built-in keys in builtin_sm4_round_keys.
#define VN_KEY_BYTES(k)                                                      \
  {k[0], k[1], k[2],  k[3],  k[4],  k[5],  k[6],  k[7],                      \
   k[8], k[9], k[10], k[11], k[12], k[13], k[14], k[15]}

const unsigned char kGeneralDecodeKey[16] = VN_KEY_BYTES(kGeneral);
const unsigned char kContentKey[16] = VN_KEY_BYTES(kContent);
const unsigned char kConfigKey[16] = VN_KEY_BYTES(kConfig);

namespace {

struct Sm4Schedules {
  uint32_t encrypt[32];
  uint32_t decrypt[32];
};

Sm4Schedules expand_both(const unsigned char key[16]) {
  Sm4Schedules s;
  sm4_expand(key, s.encrypt, false);
  // SM4 deciphers with the same rounds and the round keys in reverse order, so no second expansion
  // is needed.
  for (int i = 0; i < 32; ++i) s.decrypt[i] = s.encrypt[31 - i];
  return s;
}

// One function-local static per key: only the keys in use are expanded.
template <const unsigned char *Key>
const Sm4Schedules &schedules_of() {
  // C++ initializes a function-local static once, even under concurrent first calls.
  static const Sm4Schedules s = expand_both(Key);
  return s;
}

}  // namespace

const uint32_t *builtin_sm4_round_keys(const unsigned char *key, bool decrypt) {
  // Compares addresses, not contents: a copy of a built-in key's bytes gets null, and the caller
  // expands it itself.
  const Sm4Schedules *s = key == kContentKey          ? &schedules_of<kContentKey>()
                          : key == kGeneralDecodeKey ? &schedules_of<kGeneralDecodeKey>()
                          : key == kConfigKey        ? &schedules_of<kConfigKey>()
                                                     : nullptr;
  if (s == nullptr) return nullptr;
  return decrypt ? s->decrypt : s->encrypt;
}

}  // namespace vn::crypto
