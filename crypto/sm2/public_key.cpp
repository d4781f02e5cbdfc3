// Public keys: the check every peer key passes before it is used, and the
// export that derives the public-key text of a private-key text.
#include <cstring>

#include "crypto/declassify.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

bool public_key_point(AffinePoint *out, const unsigned char *pub, size_t pub_len) {
  if (pub == nullptr || pub_len != 64) return false;
  U256 x, y;
  u256_from_be(&x, pub);
  u256_from_be(&y, pub + 32);
  // Outside the field, x and x - p would name the same Montgomery value.
  if ((u256_lt_mask(&x, &kFieldP) & u256_lt_mask(&y, &kFieldP) & 1) == 0) return false;
  affine_from_bytes(out, pub);
  return point_on_curve(out);
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_public_key_from_private(const char *private_key,
                                               uint32_t private_key_len, char *out,
                                               uint32_t *out_len) {
  if (!out || !out_len) return -1;
  std::memset(out, 0, *out_len);
  DecodedText key(private_key, private_key_len);
  if (!key.ok() || key.len != 32) return -1;
  U256 d;
  u256_from_be(&d, key.data);
  const bool in_range = ct_declassify_bool(scalar_in_range(&d));  // public: the key is usable
  secure_wipe(&d, sizeof d);
  if (!in_range) return -1;
  unsigned char pub[64];
  uint32_t pub_len = 0;
  if (sm2_public_from_private(key.data, key.len, pub, &pub_len) != 0) return -1;
  return deliver_base64(out, out_len, pub, sizeof pub);
}

}  // extern "C"
