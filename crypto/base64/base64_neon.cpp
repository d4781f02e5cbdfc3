// NEON base64 (arm64, where NEON is always present): 48 bytes to 64
// characters and 64 characters to 48 bytes per step. vld3/vld4 and
// vst3/vst4 split and join the groups; vqtbl4 looks up 64-entry tables.
#include <arm_neon.h>

#include <array>

#include "crypto/base64/base64_blocks.h"

namespace vn::crypto {

namespace {

bool supported() { return true; }

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 6-bit value of each ASCII byte, 0xFF for the bytes outside the alphabet.
constexpr auto kValues = [] {
  std::array<unsigned char, 128> values{};
  for (auto &v : values) v = 0xFF;
  for (unsigned i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return values;
}();

inline uint8x16x4_t table(const unsigned char *p) {
  return {{vld1q_u8(p), vld1q_u8(p + 16), vld1q_u8(p + 32), vld1q_u8(p + 48)}};
}

inline void encode48(const unsigned char *in, unsigned char *out, const uint8x16x4_t &alphabet) {
  const uint8x16x3_t b = vld3q_u8(in);
  const uint8x16_t mask = vdupq_n_u8(63);
  uint8x16x4_t t;
  t.val[0] = vshrq_n_u8(b.val[0], 2);
  t.val[1] = vandq_u8(vorrq_u8(vshlq_n_u8(b.val[0], 4), vshrq_n_u8(b.val[1], 4)), mask);
  t.val[2] = vandq_u8(vorrq_u8(vshlq_n_u8(b.val[1], 2), vshrq_n_u8(b.val[2], 6)), mask);
  t.val[3] = vandq_u8(b.val[2], mask);
  for (auto &x : t.val) x = vqtbl4q_u8(alphabet, x);
  vst4q_u8(out, t);
}

// Table lookup of 64 characters' values; lanes outside the alphabet get
// their top bit set.
inline uint8x16_t lookup(uint8x16_t c, const uint8x16x4_t &lo, const uint8x16x4_t &hi) {
  // Below 64 from the low table (the high lookup leaves it alone, its index
  // being out of range); 64..127 from the high one; from 128 nothing is
  // looked up and the character's own top bit marks it.
  const uint8x16_t v = vqtbx4q_u8(vqtbl4q_u8(lo, c), hi, vsubq_u8(c, vdupq_n_u8(64)));
  return vorrq_u8(v, vandq_u8(c, vdupq_n_u8(0x80)));
}

inline bool decode64(const unsigned char *in, unsigned char *out, const uint8x16x4_t &lo,
                     const uint8x16x4_t &hi) {
  const uint8x16x4_t c = vld4q_u8(in);
  const uint8x16_t a = lookup(c.val[0], lo, hi), b = lookup(c.val[1], lo, hi);
  const uint8x16_t d2 = lookup(c.val[2], lo, hi), d3 = lookup(c.val[3], lo, hi);
  const uint8x16_t any = vorrq_u8(vorrq_u8(a, b), vorrq_u8(d2, d3));
  if (vmaxvq_u8(any) & 0x80) return false;
  uint8x16x3_t o;
  o.val[0] = vorrq_u8(vshlq_n_u8(a, 2), vshrq_n_u8(b, 4));
  o.val[1] = vorrq_u8(vshlq_n_u8(b, 4), vshrq_n_u8(d2, 2));
  o.val[2] = vorrq_u8(vshlq_n_u8(d2, 6), d3);
  vst3q_u8(out, o);
  return true;
}

uint64_t encode(const unsigned char *data, uint64_t n, unsigned char *out) {
  const uint8x16x4_t alphabet = table(reinterpret_cast<const unsigned char *>(kAlphabet));
  return encode_blocks<48, 48>(data, n, out, [&](const unsigned char *in, unsigned char *o) {
    encode48(in, o, alphabet);
  });
}

uint64_t decode(const unsigned char *text, uint64_t n, unsigned char *out) {
  const uint8x16x4_t lo = table(kValues.data()), hi = table(kValues.data() + 64);
  return decode_blocks<64>(text, n, out, [&](const unsigned char *in, unsigned char *o) {
    return decode64(in, o, lo, hi);
  });
}

}  // namespace

const Base64Impl base64_neon_impl = {"arm64-neon", supported, encode, decode};

}  // namespace vn::crypto
