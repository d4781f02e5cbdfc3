// The scalar base64 loops: encoding through a table of character pairs for
// every 12-bit value, decoding through a table of 6-bit values that also
// marks the bytes to skip and the '=' that stops. Classification is by plain
// ASCII through the tables, so the process locale never matters.
#include <array>
#include <cstring>

#include "crypto/base64/base64.h"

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

uint64_t decode_scalar(const unsigned char *text, uint64_t n, unsigned char *out) {
  Base64DecodeState s{0, out, 0, 0, false};
  return base64_decode_finish(text, n, s, out);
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
    std::memcpy(o, kPairs[group >> 12].data(), 2);
    std::memcpy(o + 2, kPairs[group & 0xFFF].data(), 2);
  }
  const uint64_t rest = n - i;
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
  s.i = i;
  s.o = o;
  s.group = group;
  s.held = held;
}

uint64_t base64_decode_finish(const unsigned char *text, uint64_t n,
                              Base64DecodeState &s, unsigned char *out) {
  if (!s.stopped) base64_decode_walk(text, n, s, n);
  unsigned char *o = s.o;
  if (s.held >= 2) {
    const uint32_t group = s.group << 6 * (4 - s.held);
    *o++ = static_cast<unsigned char>(group >> 16);
    if (s.held == 3) *o++ = static_cast<unsigned char>(group >> 8);
  }
  return static_cast<uint64_t>(o - out);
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

const Base64Impl base64_scalar_impl = {"scalar", always, base64_encode_scalar,
                                       decode_scalar};

}  // namespace vn::crypto
