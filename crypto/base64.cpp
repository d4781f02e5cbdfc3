// Base64 with a lenient decoder. Both directions work on whole groups with
// table lookups; classification is by plain ASCII through the tables, so the
// process locale never matters.
#include <array>
#include <cstdlib>
#include <cstring>

#include "crypto/encoding.h"
#include "vornaltcore/crypto.h"

// The alphabet exported under C linkage, indexed by a 6-bit value; the trailing NUL makes 65
// bytes.
extern "C" const char base64_chars[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit input value.
constexpr auto kPairs = [] {
  // Entry v holds the characters of v's high six bits and low six bits, so one lookup yields two
  // characters. For example, v = 0x4D6 (1238) gives kAlphabet[19] and kAlphabet[22], "TW".
  std::array<std::array<unsigned char, 2>, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v) {
    pairs[v] = {static_cast<unsigned char>(kAlphabet[v >> 6]),
                static_cast<unsigned char>(kAlphabet[v & 63])};
  }
  return pairs;
}();

constexpr unsigned char kSkip = 0x80;  // outside the alphabet: passed over
constexpr unsigned char kStop = 0x40;  // '=': ends the walk

// Alphabet characters map to 0..63, which never sets kSkip or kStop, so a single OR of four values
// shows whether any of them is skipped or is '='. Every other byte is skipped, so whitespace and
// line breaks are passed over.
constexpr auto kValues = [] {
  std::array<unsigned char, 256> values{};
  for (auto &v : values) v = kSkip;
  for (unsigned i = 0; i < 64; ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] =
        static_cast<unsigned char>(i);
  }
  values['='] = kStop;
  return values;
}();

}  // namespace

uint64_t base64_encode_into(const unsigned char *data, uint64_t n,
                            unsigned char *out) {
  unsigned char *o = out;
  uint64_t i = 0;
  // Each pass turns three bytes into one 24-bit group and writes two pairs. "Man" is 0x4D616E: its
  // high 12 bits, 0x4D6, give "TW" and its low 12 bits, 0x16E, give "Fu".
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t group = uint32_t{data[i]} << 16 |
                           uint32_t{data[i + 1]} << 8 | data[i + 2];
    std::memcpy(o, kPairs[group >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[group & 0xFFF].data(), 2);
  }
  const uint64_t rest = n - i;
  // A tail of one or two bytes still fills four characters, padded with '='. For example, the
  // single byte 0x4D gives b0 >> 2 = 19 and (1) << 4 = 16, so the output is "TQ==".
  if (rest > 0) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = rest > 1 ? data[i + 1] : 0;
    o[0] = static_cast<unsigned char>(kAlphabet[b0 >> 2]);
    o[1] = static_cast<unsigned char>(kAlphabet[(b0 & 3) << 4 | b1 >> 4]);
    o[2] = rest > 1 ? static_cast<unsigned char>(kAlphabet[(b1 & 15) << 2])
                    : '=';
    o[3] = '=';
    o += 4;
  }
  // The result is always (n + 2) / 3 * 4.
  return static_cast<uint64_t>(o - out);
}

uint64_t base64_decode_into(const unsigned char *text, uint64_t n,
                            unsigned char *out) {
  unsigned char *o = out;
  uint64_t i = 0;
  uint32_t group = 0;
  unsigned held = 0;
  while (i < n) {
    // Fast path: four alphabet characters in a row make three bytes.
    if (held == 0) {
      // This path runs only on a group boundary, so a partial group carried over from the slow
      // path is never mixed in.
      while (i + 4 <= n) {
        const unsigned v0 = kValues[text[i]], v1 = kValues[text[i + 1]];
        const unsigned v2 = kValues[text[i + 2]], v3 = kValues[text[i + 3]];
        if ((v0 | v1 | v2 | v3) & (kSkip | kStop)) break;
        const uint32_t g = v0 << 18 | v1 << 12 | v2 << 6 | v3;
        o[0] = static_cast<unsigned char>(g >> 16);
        o[1] = static_cast<unsigned char>(g >> 8);
        o[2] = static_cast<unsigned char>(g);
        o += 3;
        i += 4;
      }
      if (i >= n) break;
    }
    // The slow path takes one character at a time. A '=' ends decoding for good, and nothing after
    // it is read.
    const unsigned v = kValues[text[i++]];
    if (v == kStop) break;
    if (v == kSkip) continue;
    group = group << 6 | v;
    if (++held == 4) {
      o[0] = static_cast<unsigned char>(group >> 16);
      o[1] = static_cast<unsigned char>(group >> 8);
      o[2] = static_cast<unsigned char>(group);
      o += 3;
      group = 0;
      held = 0;
    }
  }
  // One leftover value makes no byte. With two or three values, the shift lines them up as if the
  // group were full. With held = 2, the 12 bits move up by 12 and the top byte is written.
  if (held >= 2) {
    group <<= 6 * (4 - held);
    *o++ = static_cast<unsigned char>(group >> 16);
    if (held == 3) *o++ = static_cast<unsigned char>(group >> 8);
  }
  return static_cast<uint64_t>(o - out);
}

unsigned char *base64_encode(const unsigned char *data, uint64_t n,
                             uint64_t *out_len) {
  // One byte beyond the text holds a NUL terminator, which is not counted in *out_len.
  const uint64_t text_len = (n + 2) / 3 * 4;
  auto *out = static_cast<unsigned char *>(std::malloc(text_len + 1));
  if (out == nullptr) {
    if (out_len != nullptr) *out_len = 0;
    return nullptr;
  }
  base64_encode_into(data, n, out);
  out[text_len] = 0;
  if (out_len != nullptr) *out_len = text_len;
  return out;
}

unsigned char *base64_decode(const unsigned char *text, uint64_t n,
                             uint64_t *out_len) {
  // Output never exceeds floor(3n / 4): a accepted characters make a / 4 * 3 bytes, plus rest - 1
  // for a remainder of 2 or 3.
  const uint64_t capacity = n / 4 * 3 + (n % 4) * 3 / 4;  // floor(3n / 4)
  auto *out =
      static_cast<unsigned char *>(std::malloc(capacity == 0 ? 1 : capacity));
  uint64_t len = 0;
  if (out != nullptr && n > 0) len = base64_decode_into(text, n, out);
  if (out_len != nullptr) *out_len = len;
  return out;
}

// Repeats the decoder's rules, skipping non-alphabet bytes and stopping at '='. For example, 6
// accepted characters give 3 + (2 - 1) = 4.
uint64_t base64_decoded_length(const unsigned char *text, uint64_t n) {
  uint64_t accepted = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const unsigned v = kValues[text[i]];
    if (v == kStop) break;
    accepted += (v & kSkip) == 0;
  }
  const uint64_t rest = accepted % 4;
  return accepted / 4 * 3 + (rest >= 2 ? rest - 1 : 0);
}
