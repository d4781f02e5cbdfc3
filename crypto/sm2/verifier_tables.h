// The split double multiplication of verifier objects: s*G + t*Q with both
// scalars cut into eight 32-bit pieces, so that one chain of 32 doublings
// serves all sixteen (piece, table) pairs instead of 256 doublings for two.
//
// Piece i of a scalar is added from odd multiples of 2^(32 i) times its
// point: for Q, tables made once per verifier object (a width-6
// non-adjacent form: 16 entries per piece, 8 KiB per object); for G, piece
// 0 takes the front of base_tables().odd and pieces 1 to 7 tables made once
// per process at first use (width 8: 64 entries per piece, 28 KiB). The
// digits come from one non-adjacent form of the whole scalar, cut at the
// piece boundaries, so a digit's carry into the next piece stays exact.
//
// Per message on 64-bit Arm (instructions under qemu, cortex-a53), against
// about 475,000 for 256 doublings over Q's 8 odd multiples: 4 pieces with
// Q at width 7 and G at 8, 214,000; Q at 8 (16 KiB per object), 204,000;
// G at 10 (48 KiB), 204,000; 8 pieces with Q at width 6, 178,000, and at
// width 7 (16 KiB per object), 171,000. Eight pieces with the key's table
// as small as four pieces' at width 7 is the shape kept.
#pragma once

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

inline constexpr int kSplitPieces = 8;
inline constexpr int kSplitBits = 256 / kSplitPieces;
inline constexpr int kKeySplitWidth = 6;
inline constexpr int kKeySplitEntries = 1 << (kKeySplitWidth - 2);  // 1, 3, ..., 31 times
inline constexpr int kBaseSplitWidth = 8;
inline constexpr int kBaseSplitEntries = 1 << (kBaseSplitWidth - 2);  // 1, 3, ..., 127 times

// [i][j] = (2j + 1) * 2^(32 i) * Q, affine, Montgomery form.
struct KeySplitTables {
  AffinePoint odd[kSplitPieces][kKeySplitEntries];
};

// The tables of a public key on the curve (not at infinity). The first
// call in a process also makes G's.
void key_split_tables(KeySplitTables *t, const AffinePoint *q);
// a * G + b * Q, variable time; Jacobian result.
void point_mul_double_vartime(JacobianPoint *r, const U256 *a, const KeySplitTables *q,
                              const U256 *b);
// The verifier object's check of r || s against e.
int sm2_verify_point(const unsigned char e[32], const KeySplitTables *q,
                     const unsigned char sig[64]);

}  // namespace vn::crypto::sm2
