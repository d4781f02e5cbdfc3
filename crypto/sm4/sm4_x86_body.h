// SM4 on four blocks per 128-bit vector, one 32-bit word of four blocks in
// each lane set. Included by the x86-64 implementation files after they
// define `sbox(__m128i)`, the byte-wise S-box that each computes with its
// own instructions; everything here has internal linkage, so each file
// gets a copy compiled with its own instruction set.
#pragma once

#include <immintrin.h>

#include <cstring>

namespace vn::crypto {

namespace {

inline __m128i rotl_bytes(__m128i x, int which) {
  // Rotations of each 32-bit lane left by 8, 16 and 24 bits.
  static const __m128i kRot[3] = {
      _mm_setr_epi8(3, 0, 1, 2, 7, 4, 5, 6, 11, 8, 9, 10, 15, 12, 13, 14),
      _mm_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13),
      _mm_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12)};
  return _mm_shuffle_epi8(x, kRot[which]);
}

// The round's T: the S-box, then L(B) = B ^ (B <<< 2) ^ (B <<< 10) ^
// (B <<< 18) ^ (B <<< 24), written as B ^ (B <<< 24) ^ ((B ^ (B <<< 8) ^
// (B <<< 16)) <<< 2).
inline __m128i t_round(__m128i x) {
  const __m128i b = sbox(x);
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
template <int G>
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
            x0, t_round(_mm_xor_si128(_mm_xor_si128(x1, x2), _mm_xor_si128(x3, rk[r + j]))));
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

void crypt_vector(const uint32_t rk32[32], const unsigned char *in, unsigned char *out,
                  size_t blocks) {
  // One or two blocks finish sooner through the scalar tables: the vector
  // rounds have the longer latency, and lanes would sit idle.
  if (blocks <= 2) return sm4_portable_impl.crypt(rk32, in, out, blocks);
  __m128i rk[32];
  for (int i = 0; i < 32; ++i) rk[i] = _mm_set1_epi32(static_cast<int>(rk32[i]));
  for (; blocks >= 8; blocks -= 8, in += 128, out += 128) crypt_groups<2>(rk, in, out);
  if (blocks >= 4) {
    crypt_groups<1>(rk, in, out);
    blocks -= 4;
    in += 64;
    out += 64;
  }
  if (blocks > 0) {
    alignas(16) unsigned char buf[64] = {};
    std::memcpy(buf, in, 16 * blocks);
    crypt_groups<1>(rk, buf, buf);
    std::memcpy(out, buf, 16 * blocks);
    volatile unsigned char *wipe = buf;
    for (size_t i = 0; i < sizeof buf; ++i) wipe[i] = 0;
  }
  volatile __m128i *wipe_rk = rk;
  for (int i = 0; i < 32; ++i) wipe_rk[i] = _mm_setzero_si128();
}

}  // namespace

}  // namespace vn::crypto
