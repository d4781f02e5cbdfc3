// SM4 on four blocks per 128-bit vector, one 32-bit word of four blocks in
// each lane set, and the key schedule through the same S-box. No branch
// and no memory index depends on the key or the data: fewer than four
// blocks are padded to a whole vector with zero blocks.
//
// The routines that apply the S-box take it as a type: SBox::apply(x) is
// the byte-wise S-box of sixteen bytes, which each x86-64 implementation
// file computes with its own instructions and instantiates these routines
// with. Everything here has internal linkage, so each file gets its own
// copy, compiled with its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstring>

#include "crypto/secure_memory.h"
#include "vornaltcore/data_symbols.h"

namespace vn::crypto {

namespace {

inline __m128i rotl_bytes(__m128i x, int which) {
  // Rotations of each 32-bit lane left by 8, 16 and 24 bits. Built in
  // place, not kept in a function-local static: `which` is a constant
  // wherever this is inlined, so the choice folds to one shuffle with a
  // constant operand, where a static vector would put an initialisation
  // guard in every round and make the compiler spill the state around it.
  const __m128i rot8 = _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14);
  const __m128i rot16 = _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  const __m128i rot24 = _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12);
  return _mm_shuffle_epi8(x, which == 0 ? rot8 : which == 1 ? rot16 : rot24);
}

// The round's T: the S-box, then L(B) = B ^ (B <<< 2) ^ (B <<< 10) ^
// (B <<< 18) ^ (B <<< 24), written as B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^
// (B <<< 16)) <<< 2).
template <class SBox>
inline __m128i t_round(__m128i x) {
  const __m128i b = SBox::apply(x);
  const __m128i m = _mm_xor_si128(_mm_xor_si128(b, rotl_bytes(b, 0)), rotl_bytes(b, 1));
  const __m128i r2 = _mm_or_si128(_mm_slli_epi32(m, 2), _mm_srli_epi32(m, 30));
  return _mm_xor_si128(_mm_xor_si128(b, rotl_bytes(b, 2)), r2);
}

inline void transpose(__m128i &a, __m128i &b, __m128i &c, __m128i &d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b), t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b), t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}

// G groups of four blocks side by side, to keep several rounds in flight.
template <class SBox, int G>
inline void crypt_groups(const __m128i rk[32], const unsigned char *in, unsigned char *out) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  __m128i x[G][4];
  for (int g = 0; g < G; ++g) {
    for (int i = 0; i < 4; ++i) {
      x[g][i] = _mm_shuffle_epi8(
          _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 64 * g + 16 * i)), bswap);
    }
    transpose(x[g][0], x[g][1], x[g][2], x[g][3]);
  }
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      for (int g = 0; g < G; ++g) {
        __m128i &x0 = x[g][j], &x1 = x[g][(j + 1) & 3], &x2 = x[g][(j + 2) & 3],
                &x3 = x[g][(j + 3) & 3];
        x0 = _mm_xor_si128(
            x0, t_round<SBox>(_mm_xor_si128(_mm_xor_si128(x1, x2), _mm_xor_si128(x3, rk[r + j]))));
      }
    }
  }
  for (int g = 0; g < G; ++g) {
    transpose(x[g][3], x[g][2], x[g][1], x[g][0]);
    for (int i = 0; i < 4; ++i) {
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 64 * g + 16 * i),
                       _mm_shuffle_epi8(x[g][3 - i], bswap));
    }
  }
}

template <class SBox>
void crypt_vector(const uint32_t rk32[32], const unsigned char *in, unsigned char *out,
                  size_t blocks) {
  __m128i rk[32];
  for (int i = 0; i < 32; ++i) rk[i] = _mm_set1_epi32(static_cast<int>(rk32[i]));
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) crypt_groups<SBox, 2>(rk, in, out);
  if (blocks >= 4) {
    crypt_groups<SBox, 1>(rk, in, out);
    blocks -= 4;
    in += 64;
    out += 64;
  }
  // Fewer than four blocks are padded with zero blocks to a whole vector:
  // every text length runs the same vector rounds.
  if (blocks > 0) {
    alignas(16) unsigned char buf[64] = {};
    std::memcpy(buf, in, 16 * blocks);
    crypt_groups<SBox, 1>(rk, buf, buf);
    std::memcpy(out, buf, 16 * blocks);
    secure_wipe(buf, sizeof buf);
  }
  secure_wipe(rk, sizeof rk);
}

template <int N>
inline __m128i shl(__m128i x) { return _mm_slli_epi32(x, N); }
template <int N>
inline __m128i shr(__m128i x) { return _mm_srli_epi32(x, N); }
inline __m128i xor3(__m128i a, __m128i b, __m128i c) {
  return _mm_xor_si128(_mm_xor_si128(a, b), c);
}

// The key schedule's T': the S-box, then L'(B) = B ^ (B <<< 13) ^ (B <<< 23),
// on a word repeated in every lane, so that the result is already the
// round key broadcast for the rounds.
template <class SBox>
inline __m128i t_key(__m128i x) {
  const __m128i b = SBox::apply(x);
  return _mm_xor_si128(xor3(b, shl<13>(b), shr<19>(b)), _mm_xor_si128(shl<23>(b), shr<9>(b)));
}

// extra ^ T(x) with the shortest dependency chain: every rotation comes
// straight from the S-box output and the terms meet in a tree, with
// `extra` (the word the round updates) folded in early.
template <class SBox>
inline __m128i t_round_into(__m128i x, __m128i extra) {
  const __m128i b = SBox::apply(x);
  const __m128i a0 = _mm_xor_si128(b, extra);
  const __m128i a1 = _mm_xor_si128(shl<2>(b), shr<30>(b));
  const __m128i a2 = _mm_xor_si128(shl<10>(b), shr<22>(b));
  const __m128i a3 = _mm_xor_si128(shl<18>(b), shr<14>(b));
  return _mm_xor_si128(_mm_xor_si128(a0, rotl_bytes(b, 2)), _mm_xor_si128(a1, _mm_xor_si128(a2, a3)));
}

inline __m128i broadcast_be(const unsigned char *p, uint32_t mask) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return _mm_set1_epi32(static_cast<int>(__builtin_bswap32(w) ^ mask));
}

// The key schedule through the same vector S-box as the rounds.
template <class SBox>
void expand_vector(const unsigned char key[16], uint32_t rk[32], bool decrypt) {
  __m128i k[4];
  for (int i = 0; i < 4; ++i) k[i] = broadcast_be(key + 4 * i, FK[i]);
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      const __m128i t = _mm_xor_si128(
          _mm_xor_si128(k[(j + 1) & 3], k[(j + 2) & 3]),
          _mm_xor_si128(k[(j + 3) & 3], _mm_set1_epi32(static_cast<int>(CK[r + j]))));
      k[j] = _mm_xor_si128(k[j], t_key<SBox>(t));
      rk[decrypt ? 31 - (r + j) : r + j] = static_cast<uint32_t>(_mm_cvtsi128_si32(k[j]));
    }
  }
  secure_wipe(k, sizeof k);
}

// One to three blocks, padded with zero blocks to one vector, with the key
// schedule running alongside the rounds: each round key is ready, as a
// broadcast vector, by the time its round needs it.
template <class SBox>
void encrypt_short(const unsigned char key[16], const unsigned char *in, unsigned char *out,
                   size_t blocks) {
  const __m128i bswap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  alignas(16) unsigned char buf[64] = {};
  std::memcpy(buf, in, 16 * blocks);
  __m128i x[4], k[4];
  for (int i = 0; i < 4; ++i) {
    x[i] = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i *>(buf + 16 * i)), bswap);
    k[i] = broadcast_be(key + 4 * i, FK[i]);
  }
  transpose(x[0], x[1], x[2], x[3]);
  for (int r = 0; r < 32; r += 4) {
    for (int j = 0; j < 4; ++j) {
      // The newest word, updated by the previous round, joins last.
      const __m128i tk = _mm_xor_si128(
          _mm_xor_si128(_mm_xor_si128(k[(j + 1) & 3], k[(j + 2) & 3]),
                        _mm_set1_epi32(static_cast<int>(CK[r + j]))),
          k[(j + 3) & 3]);
      k[j] = _mm_xor_si128(k[j], t_key<SBox>(tk));
      const __m128i tx = _mm_xor_si128(xor3(x[(j + 1) & 3], x[(j + 2) & 3], k[j]), x[(j + 3) & 3]);
      x[j] = t_round_into<SBox>(tx, x[j]);
    }
  }
  transpose(x[3], x[2], x[1], x[0]);
  for (int i = 0; i < 4; ++i) {
    _mm_store_si128(reinterpret_cast<__m128i *>(buf + 16 * i), _mm_shuffle_epi8(x[3 - i], bswap));
  }
  std::memcpy(out, buf, 16 * blocks);
  secure_wipe(buf, sizeof buf);
  secure_wipe(x, sizeof x);
  secure_wipe(k, sizeof k);
}

using ShortPath = void (*)(const unsigned char key[16], const unsigned char *in,
                          unsigned char *out, size_t blocks);

template <class SBox>
void expand_and_crypt_vector(const unsigned char key[16], const unsigned char *in,
                             unsigned char *out, size_t blocks) {
  uint32_t rk[32];
  expand_vector<SBox>(key, rk, false);
  crypt_vector<SBox>(rk, in, out, blocks);
  secure_wipe(rk, sizeof rk);
}

// How far below each entry's frame the vector forms leave block states
// and round keys, measured with GCC 12, the deepest of the AES-NI and GFNI
// builds: each entry clears that much afterwards. crypt_vector 768 bytes
// (its 512 bytes of broadcast round keys, the padding buffer and the
// spilled states of eight blocks), the key schedule 160, both together
// 1024, the short form beside its key schedule 400.
constexpr std::size_t kVectorStack = 768;
constexpr std::size_t kVectorExpandStack = 160;
constexpr std::size_t kVectorExpandCryptStack = 1024;
constexpr std::size_t kVectorShortStack = 400;

// Short texts (one to three blocks) through Short, which clears the stack
// after itself, longer ones through the key schedule and the four-block
// rounds.
template <class SBox, ShortPath Short = scrubbed<encrypt_short<SBox>, kVectorShortStack>>
void encrypt_with_key_vector(const unsigned char key[16], const unsigned char *in,
                             unsigned char *out, size_t blocks) {
  if (blocks < 4) return Short(key, in, out, blocks);
  scrubbed<expand_and_crypt_vector<SBox>, kVectorExpandCryptStack>(key, in, out, blocks);
}

}  // namespace

}  // namespace vn::crypto
