// The scalar base64 loops. The constant-time encoder computes each
// character with arithmetic alone (no table, no branch on the data): it
// writes every vector path's tail and the text of private keys. The scalar
// path's bulk encoding, for processors without a vector path, goes through
// a table of character pairs, six times faster. Decoding of general text
// goes through a table of 6-bit values that also marks the bytes to skip
// and the '=' that stops; the decoder for secret texts classifies with
// arithmetic instead and only lets the layout of the text (where the
// padding and any skipped bytes are) steer its walk. Classification is by
// plain ASCII, so the process locale never matters.
#include <array>
#include <cstring>

#include "crypto/base64/base64.h"
#include "crypto/declassify.h"
#include "crypto/encoding.h"
#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12-bit input value.
constexpr auto kPairs = [] {
  std::array<std::array<unsigned char, 2>, 4096> pairs{};
  for (unsigned v = 0; v < 4096; ++v) {
    pairs[v] = {static_cast<unsigned char>(kAlphabet[v >> 6]),
                static_cast<unsigned char>(kAlphabet[v & 63])};
  }
  return pairs;
}();

// The alphabet character of a 6-bit value: 'A' + v, moved by a fixed
// step at each range boundary that v has passed (each mask is all-ones
// exactly when v is beyond the boundary).
inline unsigned char char_of(uint32_t v) {
  const auto x = static_cast<int32_t>(v);
  int32_t c = x + 'A';
  c += ((25 - x) >> 8) & ('a' - 'A' - 26);
  c -= ((51 - x) >> 8) & ('a' + 26 - '0');
  c -= ((61 - x) >> 8) & ('0' + 10 - '+');
  c += ((62 - x) >> 8) & ('/' - '+' - 1);
  return static_cast<unsigned char>(c);
}

// The 6-bit value of character c, or -1 outside the alphabet: each range
// test is all-ones exactly when c lies inside the range.
inline int32_t value_of(unsigned char ch) {
  const int32_t c = ch;
  int32_t v = -1;
  v += (((('A' - 1) - c) & (c - ('Z' + 1))) >> 8) & (c - 'A' + 1);
  v += (((('a' - 1) - c) & (c - ('z' + 1))) >> 8) & (c - 'a' + 27);
  v += (((('0' - 1) - c) & (c - ('9' + 1))) >> 8) & (c - '0' + 53);
  v += (((('+' - 1) - c) & (c - ('+' + 1))) >> 8) & 63;
  v += (((('/' - 1) - c) & (c - ('/' + 1))) >> 8) & 64;
  return v;
}

constexpr unsigned char kSkip = 0x80;  // outside the alphabet: passed over
constexpr unsigned char kStop = 0x40;  // '=': ends the walk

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

// One more 6-bit value into the group being decoded; a full group of four
// writes its three bytes.
inline void add_sextet(uint32_t &group, unsigned &held, unsigned char *&o, unsigned v) {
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

// The bytes of a last group of two or three values (one value makes no
// byte); returns the end of the output.
inline unsigned char *flush_group(uint32_t group, unsigned held, unsigned char *o) {
  if (held >= 2) {
    group <<= 6 * (4 - held);
    *o++ = static_cast<unsigned char>(group >> 16);
    if (held == 3) *o++ = static_cast<unsigned char>(group >> 8);
  }
  return o;
}

uint64_t decode_scalar(const unsigned char *text, uint64_t n, unsigned char *out) {
  Base64DecodeState s{0, out, 0, 0, false};
  return base64_decode_finish(text, n, s, out);
}

// Whole groups through the pair table, the rest constant-time.
uint64_t encode_tables(const unsigned char *data, uint64_t n, unsigned char *out) {
  unsigned char *o = out;
  uint64_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    std::memcpy(o, kPairs[group >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[group & 0xFFF].data(), 2);
  }
  return static_cast<uint64_t>(o - out) + base64_encode_scalar(data + i, n - i, o);
}

bool always() { return true; }

}  // namespace

uint64_t base64_encode_scalar(const unsigned char *data, uint64_t n,
                              unsigned char *out) {
  unsigned char *o = out;
  uint64_t i = 0;
  for (; i + 3 <= n; i += 3, o += 4) {
    const uint32_t group = uint32_t{data[i]} << 16 |
                           uint32_t{data[i + 1]} << 8 | data[i + 2];
    o[0] = char_of(group >> 18);
    o[1] = char_of((group >> 12) & 63);
    o[2] = char_of((group >> 6) & 63);
    o[3] = char_of(group & 63);
  }
  const uint64_t rest = n - i;
  if (rest > 0) {
    const uint32_t b0 = data[i];
    const uint32_t b1 = rest > 1 ? data[i + 1] : 0;
    o[0] = char_of(b0 >> 2);
    o[1] = char_of((b0 & 3) << 4 | b1 >> 4);
    o[2] = rest > 1 ? char_of((b1 & 15) << 2) : '=';
    o[3] = '=';
    o += 4;
  }
  return static_cast<uint64_t>(o - out);
}

void base64_decode_walk(const unsigned char *text, uint64_t n,
                        Base64DecodeState &s, uint64_t until) {
  uint64_t i = s.i;
  unsigned char *o = s.o;
  uint32_t group = s.group;
  unsigned held = s.held;
  while (i < n && (i < until || held != 0)) {
    // Fast path: four alphabet characters in a row make three bytes.
    if (held == 0) {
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
        if (i >= until) break;
      }
      if (i >= n || i >= until) break;
    }
    const unsigned v = kValues[text[i++]];
    if (v == kStop) {
      s.stopped = true;
      break;
    }
    if (v == kSkip) continue;
    add_sextet(group, held, o, v);
  }
  s.i = i;
  s.o = o;
  s.group = group;
  s.held = held;
}

uint64_t base64_decode_finish(const unsigned char *text, uint64_t n,
                              Base64DecodeState &s, unsigned char *out) {
  if (!s.stopped) base64_decode_walk(text, n, s, n);
  return static_cast<uint64_t>(flush_group(s.group, s.held, s.o) - out);
}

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

uint64_t base64_decode_secret_into(const unsigned char *text, uint64_t n,
                                   unsigned char *out) {
  enum : unsigned char { kAlphabetChar = 0, kSkipped = 1, kPadding = 2 };
  constexpr uint64_t kRun = 256;
  unsigned char kind[kRun], value[kRun];
  unsigned char *o = out;
  uint32_t group = 0;
  unsigned held = 0;
  for (uint64_t base = 0; base < n; base += kRun) {
    const uint64_t m = n - base < kRun ? n - base : kRun;
    for (uint64_t i = 0; i < m; ++i) {
      const unsigned char c = text[base + i];
      const int32_t v = value_of(c);
      const int32_t outside = v >> 31;  // all-ones outside the alphabet
      const int32_t pad = ((('=' - 1) - int32_t{c}) & (int32_t{c} - ('=' + 1))) >> 8;
      value[i] = static_cast<unsigned char>(v & 63);
      kind[i] = static_cast<unsigned char>((pad & kPadding) | (outside & ~pad & kSkipped));
    }
    // Only the layout of the text steers the walk; the values never do.
    ct_declassify(kind, m);
    for (uint64_t i = 0; i < m; ++i) {
      if (kind[i] == kPadding) goto finish;
      if (kind[i] == kSkipped) continue;
      add_sextet(group, held, o, value[i]);
    }
  }
finish:
  o = flush_group(group, held, o);
  secure_wipe(value, sizeof value);
  return static_cast<uint64_t>(o - out);
}

uint64_t base64_encode_secret_into(const unsigned char *data, uint64_t n, unsigned char *out) {
  return base64_encode_scalar(data, n, out);
}

const Base64Impl base64_scalar_impl = {"scalar", always, encode_tables,
                                       decode_scalar};

}  // namespace vn::crypto
