// Marks values derived from secrets as public where the code must branch
// on them: whether a signature attempt is usable, where a key text has its
// padding. A no-op in the library; the constant-time check links its own
// definition, which tells the memory checker that the bytes are defined,
// so that every other use of a secret still shows there.
#pragma once

#include <cstddef>

namespace vn::crypto {

void ct_declassify(const void *p, std::size_t n);

inline bool ct_declassify_bool(bool v) {
  ct_declassify(&v, sizeof v);
  return v;
}

}  // namespace vn::crypto
