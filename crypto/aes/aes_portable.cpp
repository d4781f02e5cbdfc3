// AES-128 with 32-bit tables that fold SubBytes, ShiftRows and MixColumns
// into four lookups per column; the fallback for processors without AES
// instructions.
#include <array>
#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/aes/aes_tables.h"
#include "crypto/byte_order.h"
#include "crypto/secure_memory.h"

namespace vn::crypto {

namespace {

// Multiplies by 2 in the AES field: the top bit shifted out is folded back by XOR with 0x1B, so
// xtime(0x80) = 0x1B and xtime(0x57) = 0xAE.
constexpr uint8_t xtime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}
// Shift-and-add product: each set bit of b adds the matching doubling of a, so gmul(s, 3) is s ^
// xtime(s).
constexpr uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = xtime(a);
    b >>= 1;
  }
  return r;
}
constexpr uint32_t rotr8(uint32_t x) { return x >> 8 | x << 24; }

using Table = std::array<std::array<uint32_t, 256>, 4>;

// Entry i of table 0 is the MixColumns column (2s, s, s, 3s), high byte first, for s = S-box[i];
// table k is that word rotated right by 8k bits, so table 1 holds (3s, 2s, s, s) for a byte in row
// 1.
constexpr Table make_te() {
  Table t{};
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t s = kAesSbox[i];
    uint32_t w = uint32_t{gmul(s, 2)} << 24 | uint32_t{s} << 16 |
                 uint32_t{s} << 8 | gmul(s, 3);
    for (int k = 0; k < 4; ++k, w = rotr8(w)) t[k][i] = w;
  }
  return t;
}
// The decryption tables are built the same way from the inverse S-box value, times the
// InvMixColumns coefficients (14, 9, 13, 11).
constexpr Table make_td() {
  Table t{};
  for (unsigned i = 0; i < 256; ++i) {
    const uint8_t s = kAesInvSbox[i];
    uint32_t w = uint32_t{gmul(s, 14)} << 24 | uint32_t{gmul(s, 9)} << 16 |
                 uint32_t{gmul(s, 13)} << 8 | gmul(s, 11);
    for (int k = 0; k < 4; ++k, w = rotr8(w)) t[k][i] = w;
  }
  return t;
}

// Both sets are built at compile time, and each takes 4 × 256 × 4 = 4096 bytes.
constexpr Table kTe = make_te();
constexpr Table kTd = make_td();

inline uint32_t sub_word(uint32_t w) {
  return uint32_t{kAesSbox[w >> 24]} << 24 | uint32_t{kAesSbox[(w >> 16) & 255]} << 16 |
         uint32_t{kAesSbox[(w >> 8) & 255]} << 8 | kAesSbox[w & 255];
}

// InvMixColumns of one column word, through the decryption tables.
inline uint32_t inv_mix(uint32_t w) {
  // kTd applies the inverse S-box before mixing, so passing each byte through the forward S-box
  // first cancels it and leaves InvMixColumns alone.
  return kTd[0][kAesSbox[w >> 24]] ^ kTd[1][kAesSbox[(w >> 16) & 255]] ^
         kTd[2][kAesSbox[(w >> 8) & 255]] ^ kTd[3][kAesSbox[w & 255]];
}

void expand(const unsigned char key[16], AesSchedule *s, bool decrypt) {
  uint32_t w[44];
  for (int i = 0; i < 4; ++i) w[i] = load_be(key + 4 * i);
  for (int i = 4; i < 44; ++i) {
    uint32_t t = w[i - 1];
    // Every fourth word is rotated left one byte, substituted, and given the round constant in its
    // top byte; i = 4 uses kAesRcon[0] and i = 40 uses kAesRcon[9].
    if (i % 4 == 0) t = sub_word(t << 8 | t >> 24) ^ (uint32_t{kAesRcon[i / 4 - 1]} << 24);
    w[i] = w[i - 4] ^ t;
  }
  // Big-endian stores put the bytes in the FIPS 197 order that AesSchedule requires.
  for (int i = 0; i < 44; ++i) store_be(s->enc + 4 * i, w[i]);
  if (decrypt) {
    for (int r = 0; r <= 10; ++r) {
      for (int c = 0; c < 4; ++c) {
        uint32_t v = w[4 * (10 - r) + c];
        // dec round r is enc round 10 - r; every round except the first and the last goes through
        // InvMixColumns, as the equivalent inverse cipher needs.
        if (r != 0 && r != 10) v = inv_mix(v);
        store_be(s->dec + 16 * r + 4 * c, v);
      }
    }
  }
  std::memset(w, 0, sizeof w);
  // The empty asm reads w and clobbers memory, so the compiler cannot drop the clearing as a dead
  // store.
  __asm__ __volatile__("" : : "r"(w) : "memory");
}

void encrypt(const AesSchedule *s, const unsigned char *in, unsigned char *out,
             size_t blocks) {
  uint32_t rk[44];
  for (int i = 0; i < 44; ++i) rk[i] = load_be(s->enc + 4 * i);
  for (size_t n = 0; n < blocks; ++n, in += 16, out += 16) {
    // This is the initial AddRoundKey; the whole block is loaded before anything is stored, so in
    // and out may be the same buffer.
    uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1];
    uint32_t s2 = load_be(in + 8) ^ rk[2], s3 = load_be(in + 12) ^ rk[3];
    for (int r = 1; r < 10; ++r) {
      const uint32_t *k = rk + 4 * r;
      // Output column c takes row 0 from column c, row 1 from c + 1, row 2 from c + 2 and row 3
      // from c + 3 (mod 4), which is ShiftRows folded into the lookups.
      const uint32_t t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 255] ^ kTe[2][(s2 >> 8) & 255] ^ kTe[3][s3 & 255] ^ k[0];
      const uint32_t t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 255] ^ kTe[2][(s3 >> 8) & 255] ^ kTe[3][s0 & 255] ^ k[1];
      const uint32_t t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 255] ^ kTe[2][(s0 >> 8) & 255] ^ kTe[3][s1 & 255] ^ k[2];
      const uint32_t t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 255] ^ kTe[2][(s1 >> 8) & 255] ^ kTe[3][s2 & 255] ^ k[3];
      s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    const uint32_t *k = rk + 40;
    // The last round has no MixColumns, so it gathers plain S-box bytes with the same column
    // selection.
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
      return uint32_t{kAesSbox[a >> 24]} << 24 | uint32_t{kAesSbox[(b >> 16) & 255]} << 16 |
             uint32_t{kAesSbox[(c >> 8) & 255]} << 8 | kAesSbox[d & 255];
    };
    store_be(out, last(s0, s1, s2, s3) ^ k[0]);
    store_be(out + 4, last(s1, s2, s3, s0) ^ k[1]);
    store_be(out + 8, last(s2, s3, s0, s1) ^ k[2]);
    store_be(out + 12, last(s3, s0, s1, s2) ^ k[3]);
  }
  std::memset(rk, 0, sizeof rk);
  __asm__ __volatile__("" : : "r"(rk) : "memory");
}

void decrypt(const AesSchedule *s, const unsigned char *in, unsigned char *out,
             size_t blocks) {
  uint32_t rk[44];
  // The dec schedule already carries InvMixColumns in its middle keys, so the rounds run in the
  // same shape as encryption.
  for (int i = 0; i < 44; ++i) rk[i] = load_be(s->dec + 4 * i);
  for (size_t n = 0; n < blocks; ++n, in += 16, out += 16) {
    uint32_t s0 = load_be(in) ^ rk[0], s1 = load_be(in + 4) ^ rk[1];
    uint32_t s2 = load_be(in + 8) ^ rk[2], s3 = load_be(in + 12) ^ rk[3];
    for (int r = 1; r < 10; ++r) {
      const uint32_t *k = rk + 4 * r;
      // InvShiftRows goes the other way: row 1 comes from column c - 1 (s3 for t0), row 2 from c -
      // 2, and row 3 from c - 3.
      const uint32_t t0 = kTd[0][s0 >> 24] ^ kTd[1][(s3 >> 16) & 255] ^ kTd[2][(s2 >> 8) & 255] ^ kTd[3][s1 & 255] ^ k[0];
      const uint32_t t1 = kTd[0][s1 >> 24] ^ kTd[1][(s0 >> 16) & 255] ^ kTd[2][(s3 >> 8) & 255] ^ kTd[3][s2 & 255] ^ k[1];
      const uint32_t t2 = kTd[0][s2 >> 24] ^ kTd[1][(s1 >> 16) & 255] ^ kTd[2][(s0 >> 8) & 255] ^ kTd[3][s3 & 255] ^ k[2];
      const uint32_t t3 = kTd[0][s3 >> 24] ^ kTd[1][(s2 >> 16) & 255] ^ kTd[2][(s1 >> 8) & 255] ^ kTd[3][s0 & 255] ^ k[3];
      s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    const uint32_t *k = rk + 40;
    const auto last = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
      return uint32_t{kAesInvSbox[a >> 24]} << 24 | uint32_t{kAesInvSbox[(b >> 16) & 255]} << 16 |
             uint32_t{kAesInvSbox[(c >> 8) & 255]} << 8 | kAesInvSbox[d & 255];
    };
    store_be(out, last(s0, s3, s2, s1) ^ k[0]);
    store_be(out + 4, last(s1, s0, s3, s2) ^ k[1]);
    store_be(out + 8, last(s2, s1, s0, s3) ^ k[2]);
    store_be(out + 12, last(s3, s2, s1, s0) ^ k[3]);
  }
  std::memset(rk, 0, sizeof rk);
  __asm__ __volatile__("" : : "r"(rk) : "memory");
}

bool always() { return true; }

// How far below each entry's frame it leaves states and round keys,
// measured with GCC 12 on x86-64 (arm64 keeps them all in registers):
// each entry clears that much afterwards. The rounds 368 bytes (the round
// keys' copy and spilled states), the key schedule 1216 (the spills of its
// unrolled InvMixColumns).
constexpr size_t kRoundsStack = 368;
constexpr size_t kExpandStack = 1216;

}  // namespace

// The ARMv8 entry reuses this expand field, so a change to the portable key schedule also reaches
// that implementation.
const AesImpl aes_portable_impl = {"portable", always, scrubbed<expand, kExpandStack>,
                                   scrubbed<encrypt, kRoundsStack>,
                                   scrubbed<decrypt, kRoundsStack>};

}  // namespace vn::crypto
