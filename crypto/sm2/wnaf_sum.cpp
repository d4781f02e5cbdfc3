// Sums of multiples of public points, sum of d_i * 2^i * P over every
// (digits, table of P's odd multiples) term, in one chain of doublings
// shared by all the terms: verification's s*G + t*Q, as two terms or,
// for verifier objects, as eight 32-bit pieces of each scalar
// (verifier_tables.h). Variable time.
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

void point_sum_vartime(JacobianPoint *r, const WnafTerm *terms, int count, int len) {
  JacobianPoint sum = {};  // Z = 0: infinity
  for (int i = len - 1; i >= 0; --i) {
    if (i != len - 1) point_double(&sum, &sum);  // the first would double infinity
    for (int j = 0; j < count; ++j) {
      const int d = terms[j].digits[i];
      if (d == 0) continue;
      AffinePoint p = terms[j].odd[(d > 0 ? d : -d) / 2];
      if (d < 0) fp_neg(&p.y, &p.y);
      add_mixed_vartime(&sum, &sum, &p);
    }
  }
  *r = sum;
}

}  // namespace vn::crypto::sm2
