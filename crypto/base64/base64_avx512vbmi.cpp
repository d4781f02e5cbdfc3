// AVX-512 VBMI base64: 48 bytes to 64 characters and 64 characters to 48
// bytes per step. vpermb looks up the whole alphabet (encoding) and a
// 128-entry table of ASCII (decoding) in one instruction.
#include <immintrin.h>
#include "crypto/cpu_features.h"

#include <array>

#include "crypto/base64/base64_blocks.h"

namespace vn::crypto {

namespace {

bool supported() { return is_avx512vbmi_capable(); }

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each ASCII byte, 0x80 for the bytes outside the alphabet.
constexpr auto kValues = [] {
  std::array<unsigned char, 128> values{};
  for (auto &v : values) v = 0x80;
  for (unsigned i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return values;
}();

// Output byte k is byte 2 - k % 3 of 32-bit group k / 3 (little-endian
// groups, big-endian output).
constexpr auto kPack = [] {
  std::array<unsigned char, 64> idx{};
  for (unsigned k = 0; k < 48; ++k) idx[k] = static_cast<unsigned char>(4 * (k / 3) + 2 - k % 3);
  return idx;
}();

constexpr __mmask64 kLow48 = (__mmask64{1} << 48) - 1;
// The zero-masking forms with every lane selected: GCC 12's plain forms
// start from an undefined vector and trip -Wmaybe-uninitialized.
constexpr __mmask64 kAll = ~__mmask64{0};
// The lowest n bits set, n <= 64.
inline __mmask64 lowest(uint64_t n) { return n >= 64 ? kAll : (__mmask64{1} << n) - 1; }

// 48 bytes to 64 characters: the first `bytes` bytes (at most 48; the
// others read as zeros and are never loaded) to (bytes + 2) / 3 * 4
// characters, '=' for the characters that only missing bytes make. A text
// of any length is whole blocks and one such block: no scalar tail, and
// masked loads and stores, never a byte beyond the data or the text.
inline void encode48(const unsigned char *in, unsigned char *out, uint64_t bytes = 48) {
  // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group; multishift
  // then pulls the four 6-bit fields (bit offsets 10, 4, 22, 16 in each
  // lane) into its four bytes, and vpermb maps their low 6 bits to text.
  const __m512i shuffle = _mm512_setr_epi32(
      0x01020001, 0x04050304, 0x07080607, 0x0a0b090a, 0x0d0e0c0d, 0x10110f10, 0x13141213,
      0x16171516, 0x191a1819, 0x1c1d1b1c, 0x1f201e1f, 0x22232122, 0x25262425, 0x28292728,
      0x2b2c2a2b, 0x2e2f2d2e);
  const __m512i alphabet = _mm512_loadu_si512(kAlphabet);
  const __m512i v = _mm512_maskz_permutexvar_epi8(
      kAll, shuffle, _mm512_maskz_loadu_epi8(lowest(bytes), in));
  const __m512i idx = _mm512_maskz_multishift_epi64_epi8(kAll, _mm512_set1_epi64(0x3036242a1016040a), v);
  const __m512i text = _mm512_maskz_permutexvar_epi8(kAll, idx, alphabet);
  if (bytes == 48) return _mm512_storeu_si512(out, text);
  // Characters made of data bits, then '=' to the end of the last group.
  const uint64_t chars = (bytes + 2) / 3 * 4, made = (4 * bytes + 2) / 3;
  _mm512_mask_storeu_epi8(out, lowest(chars),
                          _mm512_mask_blend_epi8(lowest(made), _mm512_set1_epi8('='), text));
}

inline bool decode64(const unsigned char *in, unsigned char *out) {
  const __m512i lut_lo = _mm512_loadu_si512(kValues.data());
  const __m512i lut_hi = _mm512_loadu_si512(kValues.data() + 64);
  const __m512i v = _mm512_loadu_si512(in);
  // Bytes from 0x80 index the table by their low 7 bits; their own top bit
  // marks them.
  const __m512i values = _mm512_permutex2var_epi8(lut_lo, v, lut_hi);
  if (_mm512_movepi8_mask(_mm512_or_si512(values, v)) != 0) return false;
  const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
  const __m512i groups = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000));
  const __m512i packed = _mm512_maskz_permutexvar_epi8(kAll, _mm512_loadu_si512(kPack.data()), groups);
  _mm512_mask_storeu_epi8(out, kLow48, packed);
  return true;
}

uint64_t encode(const unsigned char *data, uint64_t n, unsigned char *out) {
  uint64_t i = 0;
  unsigned char *o = out;
  for (; i + 48 <= n; i += 48, o += 64) encode48(data + i, o);
  if (i < n) {
    encode48(data + i, o, n - i);
    o += (n - i + 2) / 3 * 4;
  }
  return static_cast<uint64_t>(o - out);
}

uint64_t decode(const unsigned char *text, uint64_t n, unsigned char *out) {
  return decode_blocks<64>(text, n, out, decode64);
}

}  // namespace

const Base64Impl base64_avx512vbmi_impl = {"x86-avx512vbmi", supported, encode, decode};

}  // namespace vn::crypto
