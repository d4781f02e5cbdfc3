// The split tables of verifier objects (verifier_tables.h) and the double
// multiplication over them. Everything here is public: variable time.
#include "crypto/sm2/verifier_tables.h"

#include <cstring>

#include "crypto/sm2/base_tables.h"

namespace vn::crypto::sm2 {

namespace {

// Odd multiples of 2^32 G, 2^64 G, ..., 2^224 G; those of G itself are the
// front of base_tables().odd.
struct BaseSplitTables {
  AffinePoint odd[kSplitPieces - 1][kBaseSplitEntries];
};

void double_times(JacobianPoint *p, int times) {
  for (int i = 0; i < times; ++i) point_double(p, p);
}

// Rows of odd multiples of 2^(32 i) * P for the pieces i = first to
// kSplitPieces - 1: out[(i - first) * entries + j] = (2j + 1) * 2^(32 i) * P,
// for P on the curve. The rows are made in Jacobian form in groups that
// fit the scratch (all of the key's at once, G's two pieces at a time),
// each group converted to affine form with one inversion after one more
// for its bases' doubles.
void split_odd_multiples(AffinePoint *out, int entries, const AffinePoint *p, int first) {
  constexpr int kScratch = kSplitPieces * kKeySplitEntries > kBaseSplitEntries
                               ? kSplitPieces * kKeySplitEntries
                               : kBaseSplitEntries;  // 12 KiB
  JacobianPoint scratch[kScratch];
  JacobianPoint twice[kSplitPieces];
  AffinePoint twice_affine[kSplitPieces];
  const int per_group = kScratch / entries;
  // Infinity plus P is P with Z = 1 (the Montgomery form of 1).
  const JacobianPoint infinity = {};
  JacobianPoint base;
  add_mixed_vartime(&base, &infinity, p);
  double_times(&base, kSplitBits * first);
  for (int start = first; start < kSplitPieces; start += per_group) {
    const int group = kSplitPieces - start < per_group ? kSplitPieces - start : per_group;
    for (int k = 0; k < group; ++k) {
      if (k > 0) double_times(&base, kSplitBits);
      scratch[k * entries] = base;
      point_double(&twice[k], &base);
    }
    points_to_affine_vartime(twice_affine, twice, group);
    for (int k = 0; k < group; ++k) {
      JacobianPoint *row = scratch + k * entries;
      for (int j = 1; j < entries; ++j) add_mixed_vartime(&row[j], &row[j - 1], &twice_affine[k]);
    }
    points_to_affine_vartime(out + (start - first) * entries, scratch, group * entries);
    if (start + group < kSplitPieces) double_times(&base, kSplitBits);
  }
}

const BaseSplitTables &base_split_tables() {
  static BaseSplitTables tables;
  static const bool built =
      (split_odd_multiples(tables.odd[0], kBaseSplitEntries, &base_tables().odd[0], 1), true);
  (void)built;
  return tables;
}

// The digits of the last piece: positions 224 and up, to the top carry.
constexpr int kTopPieceDigits = kWnafDigits - kSplitBits * (kSplitPieces - 1);

// The digits of a non-adjacent form cut into its pieces' rows: positions
// 32 i to 32 i + 31 in row i, the last row also taking the digits above bit
// 255; zeros after each row's own.
void cut_into_pieces(int16_t rows[kSplitPieces][kTopPieceDigits],
                     const int16_t digits[kWnafDigits]) {
  for (int i = 0; i < kSplitPieces; ++i) {
    const int n = i + 1 < kSplitPieces ? kSplitBits : kTopPieceDigits;
    std::memcpy(rows[i], digits + kSplitBits * i, n * sizeof(int16_t));
    std::memset(rows[i] + n, 0, (kTopPieceDigits - n) * sizeof(int16_t));
  }
}

}  // namespace

void key_split_tables(KeySplitTables *t, const AffinePoint *q) {
  base_split_tables();  // made here, not at the first verification
  split_odd_multiples(t->odd[0], kKeySplitEntries, q, 0);
}

void point_mul_double_vartime(JacobianPoint *r, const U256 *a_in, const KeySplitTables *q,
                              const U256 *b_in) {
  U256 a, b;
  ord_reduce(&a, a_in);
  ord_reduce(&b, b_in);
  int16_t da[kWnafDigits], db[kWnafDigits];
  const int la = wnaf_vartime(da, &a, kBaseSplitWidth);
  const int lb = wnaf_vartime(db, &b, kKeySplitWidth);
  int16_t rows[2][kSplitPieces][kTopPieceDigits];
  cut_into_pieces(rows[0], db);
  cut_into_pieces(rows[1], da);
  const BaseSplitTables &g = base_split_tables();
  WnafTerm terms[2 * kSplitPieces];
  for (int i = 0; i < kSplitPieces; ++i) {
    terms[i] = WnafTerm{rows[0][i], q->odd[i]};
    terms[kSplitPieces + i] = WnafTerm{rows[1][i], i == 0 ? base_tables().odd : g.odd[i - 1]};
  }
  // Past bit 255 only the last pieces have digits.
  const int top = (la > lb ? la : lb) - kSplitBits * (kSplitPieces - 1);
  point_sum_vartime(r, terms, 2 * kSplitPieces, top > kSplitBits ? top : kSplitBits);
}

int sm2_verify_point(const unsigned char e[32], const KeySplitTables *q,
                     const unsigned char sig[64]) {
  return sm2_verify_with(
      e, sig,
      [](JacobianPoint *r, const U256 *a, const void *key, const U256 *b) {
        point_mul_double_vartime(r, a, static_cast<const KeySplitTables *>(key), b);
      },
      q);
}

}  // namespace vn::crypto::sm2
