// AVX2 base64: 24 bytes to 32 characters and 32 characters to 24 bytes per
// step, with pshufb lookups by nibble for the alphabet's ranges.
#include <immintrin.h>
#include "crypto/cpu_features.h"

#include "crypto/base64/base64_blocks.h"

namespace vn::crypto {

namespace {

bool supported() { return is_avx2_capable(); }

// 24 input bytes, 12 per lane, read as two 16-byte loads (28 bytes reach).
inline void encode24(const unsigned char *in, unsigned char *out) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 12));
  __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  // Each 32-bit lane gets the bytes b1 b0 b2 b1 of its group, so that its
  // two 16-bit halves hold b0:b1 and b1:b2.
  v = _mm256_shuffle_epi8(v, _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,
                                              1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10));
  // The four 6-bit fields into the four bytes of the lane, in text order.
  const __m256i ac = _mm256_mulhi_epu16(_mm256_and_si256(v, _mm256_set1_epi32(0x0fc0fc00)),
                                        _mm256_set1_epi32(0x04000040));
  const __m256i bd = _mm256_mullo_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0x003f03f0)),
                                        _mm256_set1_epi32(0x01000010));
  const __m256i idx = _mm256_or_si256(ac, bd);
  // Each range of the alphabet is its index plus a constant offset; pick
  // the offset: 0..25 -> 13, 26..51 -> 0, 52..61 -> 1..10, 62 -> 11, 63 -> 12.
  __m256i sel = _mm256_subs_epu8(idx, _mm256_set1_epi8(51));
  sel = _mm256_or_si256(sel, _mm256_and_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(26), idx),
                                              _mm256_set1_epi8(13)));
  const __m256i offsets = _mm256_setr_epi8(
      'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0, 'a' - 26, '0' - 52, '0' - 52, '0' - 52,
      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63,
      'A', 0, 0);
  const __m256i text = _mm256_add_epi8(idx, _mm256_shuffle_epi8(offsets, sel));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), text);
}

// 32 characters to 24 bytes, or false (nothing written) when any of them
// is outside the alphabet.
inline bool decode32(const unsigned char *in, unsigned char *out) {
  // Classes by low and by high nibble; a byte is in the alphabet exactly
  // when its two class masks share no bit. High nibbles 8..15 (bytes from
  // 0x80) meet every low-nibble class.
  const __m256i lut_lo = _mm256_setr_epi8(
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A,
      0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,
      0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // What to add to a character to get its value, by high nibble ('/' is
  // moved to its own entry).
  const __m256i lut_roll = _mm256_setr_epi8(
      0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
  const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(v, 4), nibble);
  const __m256i lo_nibbles = _mm256_and_si256(v, nibble);
  const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
  const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
  if (!_mm256_testz_si256(lo, hi)) return false;
  const __m256i slash = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('/'));
  const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(slash, hi_nibbles));
  const __m256i values = _mm256_add_epi8(v, roll);
  // Four 6-bit values into one 24-bit group per 32-bit lane.
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  // Big-endian group bytes, 12 per lane, then the lanes joined.
  const __m256i packed = _mm256_shuffle_epi8(
      groups, _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                               2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
  const __m256i joined = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm256_castsi256_si128(joined));
  _mm_storel_epi64(reinterpret_cast<__m128i *>(out + 16), _mm256_extracti128_si256(joined, 1));
  return true;
}

uint64_t encode(const unsigned char *data, uint64_t n, unsigned char *out) {
  return encode_blocks<24, 28>(data, n, out, encode24);
}

uint64_t decode(const unsigned char *text, uint64_t n, unsigned char *out) {
  return decode_blocks<32>(text, n, out, decode32);
}

}  // namespace

const Base64Impl base64_avx2_impl = {"x86-avx2", supported, encode, decode};

}  // namespace vn::crypto
