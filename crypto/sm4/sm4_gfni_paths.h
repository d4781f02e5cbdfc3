// SM4 with the GFNI affine instructions: the SM4 S-box is an affine map of
// an inversion in GF(2^8); mapping the SM4 field onto the AES field folds
// into the two affine matrices, so one gf2p8affineqb and one
// gf2p8affineinvqb give sixteen S-box lookups in constant time.
//
// Three variants, one per implementation file, each built with the
// instruction sets its name gives (see gfni_impl below):
//   GfniVariant::kSsse3   sm4_gfni.cpp, every processor with GFNI;
//   GfniVariant::kAvx2    sm4_gfni_avx2.cpp: the key schedule of short
//                         texts beside their blocks in one 256-bit vector;
//   GfniVariant::kAvx512  sm4_gfni_avx512.cpp: the same, with three-input
//                         XORs in one instruction (AVX-512VL).
// Everything here has internal linkage, so each file gets a copy compiled
// with its own instruction set; the routines that only the wider variants
// use are templates, instantiated only in their files.
#pragma once

#include "crypto/secure_memory.h"
#include "crypto/sm4/sm4.h"
#include "crypto/sm4/sm4_x86_body.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace vn::crypto {
namespace {

// Affine maps of bytes as GFNI encodes them: row i of the 8x8 bit matrix,
// the one that gives output bit i, is byte 7 - i of the 64-bit operand.
constexpr uint64_t kPre = 0x4c287db91a22505d;  // into the AES field
constexpr uint8_t kPreConst = 0x3e;
constexpr uint64_t kPost = 0xf3ab34a974a6b589;  // after the inversion
constexpr uint8_t kPostConst = 0xd3;

constexpr uint8_t apply(uint64_t m, uint8_t x) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    const unsigned row = static_cast<unsigned>(m >> (8 * (7 - i))) & x & 0xff;
    r = static_cast<uint8_t>(r | (__builtin_parity(row) << i));
  }
  return r;
}

// The matrix of a linear map of bytes, from the images of the unit bytes.
template <class F>
constexpr uint64_t matrix_of(F f) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) {
    unsigned row = 0;
    for (int j = 0; j < 8; ++j) row |= ((f(static_cast<uint8_t>(1u << j)) >> i) & 1u) << j;
    m |= uint64_t{row} << (8 * (7 - i));
  }
  return m;
}

struct GfniSbox {
  static __m128i apply(__m128i x) {
    const __m128i pre = _mm_set1_epi64x(kPre);
    const __m128i post = _mm_set1_epi64x(static_cast<long long>(kPost));
    return _mm_gf2p8affineinv_epi64_epi8(_mm_gf2p8affine_epi64_epi8(x, pre, kPreConst), post,
                                         kPostConst);
  }
};

enum class GfniVariant { kSsse3, kAvx2, kAvx512 };

// Whether this file is built with the instruction sets of a variant.
constexpr bool built_for(GfniVariant v) {
#if defined(__GFNI__) && defined(__SSSE3__)
  if (v == GfniVariant::kSsse3) return true;
#endif
#if defined(__GFNI__) && defined(__AVX2__)
  if (v == GfniVariant::kAvx2) return true;
#endif
#if defined(__GFNI__) && defined(__AVX2__) && defined(__AVX512F__) && defined(__AVX512VL__)
  if (v == GfniVariant::kAvx512) return true;
#endif
  return false;
}

// The short path keeps every word in the image of the pre-map's linear
// part M, where the S-box's first affine step is only the constant, and
// splits the round's linear transform by byte distance: byte j of L(B) is
// the sum over d of f_d(b_{j-d}), f_d linear. With the post-map folded in,
// each term is one gf2p8affineinvqb (matrix M f_d A) and a byte rotation;
// that shortens the round's dependency chain from two GFNI steps and the
// shifts of L to one GFNI step, one shuffle and a few XORs.
constexpr uint32_t rotl32(uint32_t x, int n) { return x << n | x >> (32 - n); }
constexpr uint32_t lin_round(uint32_t b) {
  return b ^ rotl32(b, 2) ^ rotl32(b, 10) ^ rotl32(b, 18) ^ rotl32(b, 24);
}
constexpr uint32_t lin_key(uint32_t b) { return b ^ rotl32(b, 13) ^ rotl32(b, 23); }

struct Term {
  uint64_t matrix;
  uint8_t constant;
};

template <uint32_t (*Lin)(uint32_t), int D>
constexpr Term term() {
  const auto f = [](uint8_t b) { return static_cast<uint8_t>(Lin(b) >> (8 * D)); };
  const auto m = [](uint8_t b) { return apply(kPre, b); };
  return {matrix_of([&](uint8_t y) { return m(f(apply(kPost, y))); }), m(f(kPostConst))};
}

constexpr uint64_t kPreInverse = matrix_of([](uint8_t y) {
  uint8_t x = 0;
  while (apply(kPre, x) != y) ++x;
  return x;
});

// The constant as a template argument: the instruction takes it as an
// immediate, which unoptimised builds accept only in that form.
template <uint8_t Constant>
inline __m128i affine_inverse(__m128i u, uint64_t matrix) {
  return _mm_gf2p8affineinv_epi64_epi8(u, _mm_set1_epi64x(static_cast<long long>(matrix)),
                                       Constant);
}

template <uint32_t (*Lin)(uint32_t), int D>
inline __m128i term_of(__m128i u) {
  constexpr Term t = term<Lin, D>();
  return affine_inverse<t.constant>(u, t.matrix);
}

// x ^ L(S(u)) in the image of M, for u already carrying the pre-map's
// constant.
template <uint32_t (*Lin)(uint32_t)>
inline __m128i mapped_round(__m128i u, __m128i x) {
  const __m128i g0 = term_of<Lin, 0>(u), g1 = term_of<Lin, 1>(u);
  const __m128i g2 = term_of<Lin, 2>(u), g3 = term_of<Lin, 3>(u);
  return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(x, g0), rotl_bytes(g1, 0)),
                       _mm_xor_si128(rotl_bytes(g2, 1), rotl_bytes(g3, 2)));
}

// x ^ L(S(u)) and, in the same tree, that value ^ p: the next round's
// input joins one step earlier than after a separate XOR.
template <uint32_t (*Lin)(uint32_t)>
inline __m128i mapped_round_next(__m128i u, __m128i x, __m128i p, __m128i *next) {
  const __m128i g0 = term_of<Lin, 0>(u), g1 = term_of<Lin, 1>(u);
  const __m128i g2 = term_of<Lin, 2>(u), g3 = term_of<Lin, 3>(u);
  const __m128i r1 = rotl_bytes(g1, 0), r23 = _mm_xor_si128(rotl_bytes(g2, 1), rotl_bytes(g3, 2));
  *next = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(_mm_xor_si128(x, p), g0), r1), r23);
  return _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(x, g0), r1), r23);
}

inline __m128i into_mapped(__m128i x) {
  return _mm_gf2p8affine_epi64_epi8(x, _mm_set1_epi64x(kPre), 0);
}

// The key schedule constants in the image of M, with the pre-map's
// constant added.
constexpr auto kCkMapped = [] {
  std::array<uint32_t, 32> t{};
  for (int i = 0; i < 32; ++i) {
    for (int b = 0; b < 4; ++b) {
      // Byte 3 - b of CK_i (most significant first) is (4i + 3 - b) * 7.
      const auto byte = static_cast<uint8_t>((4 * i + 3 - b) * 7);
      t[i] |= uint32_t{static_cast<uint8_t>(apply(kPre, byte) ^ kPreConst)} << (8 * b);
    }
  }
  return t;
}();

// One to three blocks, zero blocks after them, staged in `buf`: word i of
// every block in x[i], in the image of M.
inline void load_short_mapped(const unsigned char *in, size_t blocks, unsigned char buf[64],
                              __m128i x[4]) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  std::memcpy(buf, in, 16 * blocks);
  for (int i = 0; i < 4; ++i) {
    x[i] = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(buf + 16 * i)), bswap);
  }
  transpose(x[0], x[1], x[2], x[3]);
  for (int i = 0; i < 4; ++i) x[i] = into_mapped(x[i]);
}

// The last four words back out of the image of M, in reverse order, as the
// blocks' output; the staging buffer is wiped.
inline void store_short_mapped(__m128i x[4], unsigned char buf[64], unsigned char *out,
                               size_t blocks) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m128i back = _mm_set1_epi64x(static_cast<long long>(kPreInverse));
  for (int i = 0; i < 4; ++i) x[i] = _mm_gf2p8affine_epi64_epi8(x[i], back, 0);
  transpose(x[3], x[2], x[1], x[0]);
  for (int i = 0; i < 4; ++i) {
    _mm_store_si128(reinterpret_cast<__m128i *>(buf + 16 * i), _mm_shuffle_epi8(x[3 - i], bswap));
  }
  std::memcpy(out, buf, 16 * blocks);
  secure_wipe(buf, 64);
}

void encrypt_short_mapped(const unsigned char key[16], const unsigned char *in,
                          unsigned char *out, size_t blocks) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(kPreConst));
  alignas(16) unsigned char buf[64] = {};
  __m128i x[4], k[4];
  load_short_mapped(in, blocks, buf, x);
  for (int i = 0; i < 4; ++i) k[i] = into_mapped(broadcast_be(key + 4 * i, FK[i]));
  // Each round leaves the next round's input (uk, ux) as well as its word.
  const auto ck = [](int i) { return _mm_set1_epi32(static_cast<int>(kCkMapped[i])); };
  __m128i uk = xor3(xor3(k[1], k[2], k[3]), ck(0), _mm_setzero_si128());
  __m128i ux = _mm_setzero_si128();
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      const int i = r + j;
      const __m128i pk = i < 31 ? xor3(k[(j + 2) & 3], k[(j + 3) & 3], ck(i + 1)) : k[j];
      k[j] = mapped_round_next<lin_key>(uk, k[j], pk, &uk);
      if (i == 0) ux = xor3(xor3(x[1], x[2], x[3]), k[0], c);
      else ux = _mm_xor_si128(ux, _mm_xor_si128(k[j], c));
      const __m128i px = xor3(x[(j + 2) & 3], x[(j + 3) & 3], _mm_setzero_si128());
      x[j] = mapped_round_next<lin_round>(ux, x[j], px, &ux);
    }
  }
  store_short_mapped(x, buf, out, blocks);
  secure_wipe(x, sizeof x);
  secure_wipe(k, sizeof k);
}

// One to three blocks under round keys already expanded (a built-in key's,
// or the reversed schedule of a decryption), in the image of M as above:
// one GFNI step on each round's dependency chain instead of two.
void crypt_short_mapped(const uint32_t rk[32], const unsigned char *in, unsigned char *out,
                        size_t blocks) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(kPreConst));
  // The round keys in the image of M with the pre-map's constant, four at a
  // time, then each broadcast to every lane.
  __m128i mk[32];
  for (int g = 0; g < 8; ++g) {
    const __m128i v = _mm_xor_si128(
        into_mapped(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * g))), c);
    mk[4 * g] = _mm_shuffle_epi32(v, 0x00);
    mk[4 * g + 1] = _mm_shuffle_epi32(v, 0x55);
    mk[4 * g + 2] = _mm_shuffle_epi32(v, 0xaa);
    mk[4 * g + 3] = _mm_shuffle_epi32(v, 0xff);
  }
  alignas(16) unsigned char buf[64] = {};
  __m128i x[4];
  load_short_mapped(in, blocks, buf, x);
  __m128i u = xor3(xor3(x[1], x[2], x[3]), mk[0], _mm_setzero_si128());
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      const int i = r + j;
      const __m128i p = i < 31 ? xor3(x[(j + 2) & 3], x[(j + 3) & 3], mk[i + 1]) : x[j];
      x[j] = mapped_round_next<lin_round>(u, x[j], p, &u);
    }
  }
  store_short_mapped(x, buf, out, blocks);
  secure_wipe(x, sizeof x);
  secure_wipe(mk, sizeof mk);
}

// One or two blocks: the blocks in lanes 0 and 1 and the key schedule in
// lane 2 of the same vectors, so that one set of GFNI steps serves both
// (each 64-bit half has its own matrices: the round's L below, the key
// schedule's L' above). The key lane runs two rounds ahead, so that a
// round key is copied into the block lanes well before its round needs it.
template <uint32_t (*Lin)(uint32_t), uint32_t (*LinHigh)(uint32_t), int D>
inline __m128i split_term(__m128i u) {
  constexpr Term lo = term<Lin, D>(), hi = term<LinHigh, D>();
  return _mm_gf2p8affineinv_epi64_epi8(
      u, _mm_set_epi64x(static_cast<long long>(hi.matrix), static_cast<long long>(lo.matrix)), 0);
}

template <uint32_t (*Lin)(uint32_t)>
constexpr uint32_t total_constant() {
  const uint8_t c = static_cast<uint8_t>(term<Lin, 0>().constant ^ term<Lin, 1>().constant ^
                                         term<Lin, 2>().constant ^ term<Lin, 3>().constant);
  return c * 0x01010101u;
}

template <GfniVariant V>
[[gnu::noinline]] void encrypt_two_mapped(const unsigned char key[16], const unsigned char *in,
                                          unsigned char *out, size_t blocks) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m128i low = _mm_set_epi32(0, 0, -1, -1);
  // Lane 2 copied into lanes 0 and 1, zeros above.
  const __m128i round_key = _mm_setr_epi8(8, 9, 10, 11, 8, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1);
  // The terms' affine constants, added once per round (the instruction's
  // own constant is one byte for both halves).
  const __m128i terms_constant = _mm_set_epi32(
      0, static_cast<int>(total_constant<lin_key>()), static_cast<int>(total_constant<lin_round>()),
      static_cast<int>(total_constant<lin_round>()));
  alignas(16) unsigned char buf[32] = {};
  std::memcpy(buf, in, 16 * blocks);
  const __m128i b0 = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(buf)), bswap);
  const __m128i b1 =
      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(buf + 16)), bswap);
  const __m128i t0 = _mm_unpacklo_epi32(b0, b1), t1 = _mm_unpackhi_epi32(b0, b1);
  const __m128i w[4] = {t0, _mm_unpackhi_epi64(t0, t0), t1, _mm_unpackhi_epi64(t1, t1)};
  __m128i k[6];
  for (int i = 0; i < 4; ++i) k[i] = into_mapped(broadcast_be(key + 4 * i, FK[i]));
  const auto ck = [](int i) { return _mm_set1_epi32(static_cast<int>(kCkMapped[i])); };
  k[4] = mapped_round<lin_key>(xor3(xor3(k[1], k[2], k[3]), ck(0), _mm_setzero_si128()), k[0]);
  k[5] = mapped_round<lin_key>(xor3(xor3(k[2], k[3], k[4]), ck(1), _mm_setzero_si128()), k[1]);
  __m128i v[4];
  for (int j = 0; j < 4; ++j) {
    v[j] = _mm_or_si128(_mm_and_si128(into_mapped(w[j]), low), _mm_andnot_si128(low, k[j + 2]));
  }
  // Per round: the pre-map's constant in the block lanes, the key
  // schedule constant two rounds on in the key lane.
  const auto step_constant = [&](int i) {
    const int c = static_cast<int>(kPreConst * 0x01010101u);
    return _mm_set_epi32(0, i + 2 < 32 ? static_cast<int>(kCkMapped[i + 2]) : 0, c, c);
  };
  __m128i u = xor3(xor3(v[1], v[2], v[3]), step_constant(0), _mm_shuffle_epi8(v[2], round_key));
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      const int i = r + j;
      const __m128i g0 = split_term<lin_round, lin_key, 0>(u);
      const __m128i g1 = split_term<lin_round, lin_key, 1>(u);
      const __m128i g2 = split_term<lin_round, lin_key, 2>(u);
      const __m128i g3 = split_term<lin_round, lin_key, 3>(u);
      const __m128i r1 = rotl_bytes(g1, 0);
      const __m128i r23 = _mm_xor_si128(rotl_bytes(g2, 1), rotl_bytes(g3, 2));
      const __m128i x = _mm_xor_si128(v[j], terms_constant);
      // The next round's other inputs, all known before this round ends.
      const __m128i p = xor3(v[(j + 2) & 3], v[(j + 3) & 3],
                             _mm_xor_si128(step_constant(i + 1),
                                           _mm_shuffle_epi8(v[(j + 3) & 3], round_key)));
      u = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(_mm_xor_si128(x, p), g0), r1), r23);
      v[j] = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(x, g0), r1), r23);
    }
  }
  const __m128i back = _mm_set1_epi64x(static_cast<long long>(kPreInverse));
  for (int j = 0; j < 4; ++j) v[j] = _mm_gf2p8affine_epi64_epi8(v[j], back, 0);
  const __m128i u0 = _mm_unpacklo_epi32(v[3], v[2]), u1 = _mm_unpacklo_epi32(v[1], v[0]);
  _mm_store_si128(reinterpret_cast<__m128i *>(buf), _mm_shuffle_epi8(_mm_unpacklo_epi64(u0, u1), bswap));
  _mm_store_si128(reinterpret_cast<__m128i *>(buf + 16),
                  _mm_shuffle_epi8(_mm_unpackhi_epi64(u0, u1), bswap));
  std::memcpy(out, buf, 16 * blocks);
  secure_wipe(buf, sizeof buf);
  secure_wipe(v, sizeof v);
  secure_wipe(k, sizeof k);
}

// The four terms of a round in two GFNI steps instead of four. Each 64-bit
// half of a word vector holds the same two words (one per block); the
// first step applies terms 0 and 1 (one to each half), the second terms 2
// and 3, and byte shuffles rotate each term into place and bring the other
// half's term alongside, so that both halves end with the whole sum. The
// GFNI unit takes one step per cycle and a few cycles to hand its result
// on: halving the steps shortens each round's dependency chain by about a
// quarter. The terms' affine constants (the instruction takes one for the
// whole vector) are left to the caller, as PairTerms::constant.
template <uint32_t (*Lin)(uint32_t)>
struct PairTerms {
  static constexpr Term t0 = term<Lin, 0>(), t1 = term<Lin, 1>(), t2 = term<Lin, 2>(),
                        t3 = term<Lin, 3>();
  static constexpr uint32_t constant =
      static_cast<uint8_t>(t0.constant ^ t1.constant ^ t2.constant ^ t3.constant) * 0x01010101u;
  static constexpr long long low = static_cast<long long>(t0.matrix);
  static constexpr long long low_high = static_cast<long long>(t1.matrix);
  static constexpr long long high = static_cast<long long>(t2.matrix);
  static constexpr long long high_high = static_cast<long long>(t3.matrix);
};

// Byte shuffles of the pair form, per 128 bits: term 0 as it is and term 1
// rotated by 8 bits (then the same from the other half), term 2 rotated by
// 16 and term 3 by 24 (likewise).
#define VN_SM4_PAIR_A1 0, 1, 2, 3, 4, 5, 6, 7, 11, 8, 9, 10, 15, 12, 13, 14
#define VN_SM4_PAIR_A2 11, 8, 9, 10, 15, 12, 13, 14, 0, 1, 2, 3, 4, 5, 6, 7
#define VN_SM4_PAIR_B1 2, 3, 0, 1, 6, 7, 4, 5, 9, 10, 11, 8, 13, 14, 15, 12
#define VN_SM4_PAIR_B2 9, 10, 11, 8, 13, 14, 15, 12, 2, 3, 0, 1, 6, 7, 4, 5

// y ^ L(S(u)) less the terms' constant, in the image of M, for u carrying
// the pre-map's constant.
template <uint32_t (*Lin)(uint32_t)>
inline __m128i pair_round(__m128i u, __m128i y) {
  using T = PairTerms<Lin>;
  const __m128i a = _mm_gf2p8affineinv_epi64_epi8(u, _mm_set_epi64x(T::low_high, T::low), 0);
  const __m128i b = _mm_gf2p8affineinv_epi64_epi8(u, _mm_set_epi64x(T::high_high, T::high), 0);
  const __m128i a1 = _mm_shuffle_epi8(a, _mm_setr_epi8(VN_SM4_PAIR_A1));
  const __m128i a2 = _mm_shuffle_epi8(a, _mm_setr_epi8(VN_SM4_PAIR_A2));
  const __m128i b1 = _mm_shuffle_epi8(b, _mm_setr_epi8(VN_SM4_PAIR_B1));
  const __m128i b2 = _mm_shuffle_epi8(b, _mm_setr_epi8(VN_SM4_PAIR_B2));
  return _mm_xor_si128(xor3(y, a1, a2), _mm_xor_si128(b1, b2));
}

// One or two blocks straight from `in` (a missing second block reads as
// zeros): word j of block 0 and of block 1 in x[j], twice, in the image of
// M. The count is public, so branching on it reveals nothing.
inline void load_pair(const unsigned char *in, size_t blocks, __m128i x[4]) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m128i b0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)), bswap);
  const __m128i b1 =
      blocks > 1 ? _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16)), bswap)
                 : _mm_setzero_si128();
  const __m128i t0 = _mm_unpacklo_epi32(b0, b1), t1 = _mm_unpackhi_epi32(b0, b1);
  x[0] = into_mapped(_mm_unpacklo_epi64(t0, t0));
  x[1] = into_mapped(_mm_unpackhi_epi64(t0, t0));
  x[2] = into_mapped(_mm_unpacklo_epi64(t1, t1));
  x[3] = into_mapped(_mm_unpackhi_epi64(t1, t1));
}

// The last four words (low halves) back out of the image of M, in reverse
// order, as the blocks' output.
inline void store_pair(__m128i x0, __m128i x1, __m128i x2, __m128i x3, unsigned char *out,
                       size_t blocks) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  const __m128i back = _mm_set1_epi64x(static_cast<long long>(kPreInverse));
  x0 = _mm_gf2p8affine_epi64_epi8(x0, back, 0);
  x1 = _mm_gf2p8affine_epi64_epi8(x1, back, 0);
  x2 = _mm_gf2p8affine_epi64_epi8(x2, back, 0);
  x3 = _mm_gf2p8affine_epi64_epi8(x3, back, 0);
  const __m128i u0 = _mm_unpacklo_epi32(x3, x2), u1 = _mm_unpacklo_epi32(x1, x0);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_shuffle_epi8(_mm_unpacklo_epi64(u0, u1), bswap));
  if (blocks > 1) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16),
                     _mm_shuffle_epi8(_mm_unpackhi_epi64(u0, u1), bswap));
  }
}

// How much stack the short paths' frames take with GCC 12: their callers
// clear that much below their own frames afterwards. The pair forms take
// less than 256 bytes, the three-lane form 288, three blocks beside their
// key schedule in the image of M 384 (under expanded round keys, three
// blocks run below crypt_gfni's bound for whole groups).
constexpr std::size_t kShortPathStack = 256;
constexpr std::size_t kThreeLaneStack = 384;
constexpr std::size_t kMappedStack = 384;
// Whole groups and the rest after them: crypt_vector's frames are the
// deepest.
constexpr std::size_t kGroupsStack = kVectorStack;

// One or two blocks under expanded round keys (a built-in key's, or the
// reversed schedule of a decryption), in the pair form. Its values stay in
// registers or in this frame; crypt_gfni clears the stack after it.
[[gnu::noinline]] void crypt_pair(const uint32_t rk[32], const unsigned char *in,
                                  unsigned char *out, size_t blocks) {
  const __m128i c = _mm_set1_epi8(static_cast<char>(kPreConst));
  const __m128i tc = _mm_set1_epi32(static_cast<int>(PairTerms<lin_round>::constant));
  // The round keys in the image of M with the pre-map's constant.
  alignas(16) uint32_t mk[32];
  for (int g = 0; g < 8; ++g) {
    _mm_store_si128(reinterpret_cast<__m128i *>(mk + 4 * g),
                    _mm_xor_si128(into_mapped(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rk + 4 * g))), c));
  }
  const auto key = [&](int i) { return _mm_set1_epi32(static_cast<int>(mk[i])); };
  __m128i x[4];
  load_pair(in, blocks, x);
  __m128i u = xor3(xor3(x[1], x[2], x[3]), key(0), _mm_setzero_si128());
#pragma GCC unroll 8
  for (int r = 0; r < 32; r += 4) {
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const int i = r + j;
      // The next round's input comes straight out of the round's XOR
      // tree; the round's word is that value less the other inputs.
      const __m128i p = i < 31 ? xor3(x[(j + 2) & 3], x[(j + 3) & 3], key(i + 1)) : _mm_setzero_si128();
      u = pair_round<lin_round>(u, xor3(x[j], tc, p));
      x[j] = _mm_xor_si128(u, p);
    }
  }
  store_pair(x[0], x[1], x[2], x[3], out, blocks);
}

// Whole groups of four through the common vector rounds, the rest through
// the short paths.
void crypt_groups_and_rest(const uint32_t rk[32], const unsigned char *in, unsigned char *out,
                           size_t blocks) {
  const size_t whole = blocks & ~size_t{3};
  if (whole > 0) crypt_vector<GfniSbox>(rk, in, out, whole);
  const size_t rest = blocks - whole;
  if (rest == 0) return;
  if (rest <= 2) {
    crypt_pair(rk, in + 16 * whole, out + 16 * whole, rest);
  } else {
    crypt_short_mapped(rk, in + 16 * whole, out + 16 * whole, rest);
  }
}

// The stack under this frame, where the rounds kept their values, is
// cleared afterwards, as far as the path taken reaches.
void crypt_gfni(const uint32_t rk[32], const unsigned char *in, unsigned char *out,
                size_t blocks) {
  if (blocks == 0) return;  // the pair form reads and writes a whole block
  if (blocks <= 2) return scrubbed<crypt_pair, kShortPathStack>(rk, in, out, blocks);
  scrubbed<crypt_groups_and_rest, kGroupsStack>(rk, in, out, blocks);
}

// The pair form of two blocks and the key schedule in one 256-bit vector:
// the blocks' words in the low 128 bits, the key schedule's word in all
// four places of the high 128 bits, each half with its own terms, so that
// the two GFNI steps of a round serve the rounds and the key schedule
// together. The key schedule runs two rounds ahead: each round key moves
// into the low half well before its round needs it.
template <GfniVariant V>
inline __m256i pair_round_with_key(__m256i u, __m256i y) {
  using R = PairTerms<lin_round>;
  using K = PairTerms<lin_key>;
  const __m256i a = _mm256_gf2p8affineinv_epi64_epi8(
      u, _mm256_set_epi64x(K::low_high, K::low, R::low_high, R::low), 0);
  const __m256i b = _mm256_gf2p8affineinv_epi64_epi8(
      u, _mm256_set_epi64x(K::high_high, K::high, R::high_high, R::high), 0);
  const __m256i a1 = _mm256_shuffle_epi8(a, _mm256_setr_epi8(VN_SM4_PAIR_A1, VN_SM4_PAIR_A1));
  const __m256i a2 = _mm256_shuffle_epi8(a, _mm256_setr_epi8(VN_SM4_PAIR_A2, VN_SM4_PAIR_A2));
  const __m256i b1 = _mm256_shuffle_epi8(b, _mm256_setr_epi8(VN_SM4_PAIR_B1, VN_SM4_PAIR_B1));
  const __m256i b2 = _mm256_shuffle_epi8(b, _mm256_setr_epi8(VN_SM4_PAIR_B2, VN_SM4_PAIR_B2));
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(y, a1), a2), _mm256_xor_si256(b1, b2));
}

template <GfniVariant V>
[[gnu::noinline]] void encrypt_pair_with_key(const unsigned char key[16], const unsigned char *in,
                                             unsigned char *out, size_t blocks) {
  __m128i x[4];
  load_pair(in, blocks, x);
  // The first two key rounds on their own, in the 128-bit pair form.
  const __m128i kc = _mm_set1_epi32(static_cast<int>(PairTerms<lin_key>::constant));
  const auto ck = [](int i) { return _mm_set1_epi32(static_cast<int>(kCkMapped[i])); };
  __m128i k[6];
  for (int i = 0; i < 4; ++i) k[i] = into_mapped(broadcast_be(key + 4 * i, FK[i]));
  k[4] = pair_round<lin_key>(xor3(xor3(k[1], k[2], k[3]), ck(0), _mm_setzero_si128()),
                             _mm_xor_si128(k[0], kc));
  k[5] = pair_round<lin_key>(xor3(xor3(k[2], k[3], k[4]), ck(1), _mm_setzero_si128()),
                             _mm_xor_si128(k[1], kc));
  __m256i v[4];
  for (int j = 0; j < 4; ++j) v[j] = _mm256_inserti128_si256(_mm256_castsi128_si256(x[j]), k[j + 2], 1);
  // The terms' constants, added to each word as it is updated.
  const __m256i tc = _mm256_set_m128i(kc, _mm_set1_epi32(static_cast<int>(PairTerms<lin_round>::constant)));
  // Round i's input constants: the pre-map's in the low half, CK of key
  // round i + 2 in the high half.
  const auto step = [](int i) {
    const int c = static_cast<int>(kPreConst * 0x01010101u);
    const int kck = i + 2 < 32 ? static_cast<int>(kCkMapped[i + 2]) : 0;
    return _mm256_setr_epi32(c, c, c, c, kck, kck, kck, kck);
  };
  // The high half (a round key) copied into the low half, zeros above.
  const auto round_key = [](__m256i w) { return _mm256_permute2x128_si256(w, w, 0x81); };
  __m256i u = _mm256_xor_si256(_mm256_xor_si256(_mm256_xor_si256(v[1], v[2]), v[3]),
                               _mm256_xor_si256(step(0), round_key(v[2])));
#pragma GCC unroll 8
  for (int r = 0; r < 32; r += 4) {
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const int i = r + j;
      const __m256i p = _mm256_xor_si256(_mm256_xor_si256(v[(j + 2) & 3], v[(j + 3) & 3]),
                                         _mm256_xor_si256(step(i + 1), round_key(v[(j + 3) & 3])));
      u = pair_round_with_key<V>(u, _mm256_xor_si256(_mm256_xor_si256(v[j], tc), p));
      v[j] = _mm256_xor_si256(u, p);
    }
  }
  store_pair(_mm256_castsi256_si128(v[0]), _mm256_castsi256_si128(v[1]),
             _mm256_castsi256_si128(v[2]), _mm256_castsi256_si128(v[3]), out, blocks);
}

// Short texts with a key to expand: one or two blocks in the 128-bit
// three-lane form, or with the wider variants in the 256-bit pair form;
// the stack under this frame, where those kept their values, is cleared
// afterwards.
template <GfniVariant V>
void encrypt_short_gfni(const unsigned char key[16], const unsigned char *in, unsigned char *out,
                        size_t blocks) {
  if (blocks == 0) return;  // the pair form reads and writes a whole block
  if (blocks > 2) return scrubbed<encrypt_short_mapped, kMappedStack>(key, in, out, blocks);
  if constexpr (V == GfniVariant::kSsse3) {
    scrubbed<encrypt_two_mapped<V>, kThreeLaneStack>(key, in, out, blocks);
  } else {
    scrubbed<encrypt_pair_with_key<V>, kShortPathStack>(key, in, out, blocks);
  }
}

// The implementation record of variant V, for the file built for it.
template <GfniVariant V>
constexpr Sm4Impl gfni_impl(const char *name, bool (*supported)()) {
  static_assert(built_for(V), "the file of this variant is built without its instruction sets");
  return {name, supported, crypt_gfni, scrubbed<expand_vector<GfniSbox>, kVectorExpandStack>,
          encrypt_with_key_vector<GfniSbox, encrypt_short_gfni<V>>};
}

}  // namespace
}  // namespace vn::crypto
