// The user-ID value Z of GB/T 32918.2 that standard SM2 signatures hash in
// front of the message: Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA),
// ENTL the identifier's length in bits as two big-endian bytes.
#include <cstring>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm3.h"
#include "vornaltcore/data_symbols.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

namespace {

// The exported curve words (least significant first) as 32 big-endian bytes.
void words_to_be(const uint32_t *words, unsigned char out[32]) {
  for (int i = 0; i < 8; ++i) {
    const uint32_t w = words[7 - i];
    out[4 * i] = static_cast<unsigned char>(w >> 24);
    out[4 * i + 1] = static_cast<unsigned char>(w >> 16);
    out[4 * i + 2] = static_cast<unsigned char>(w >> 8);
    out[4 * i + 3] = static_cast<unsigned char>(w);
  }
}

}  // namespace

bool sm2_z_value(const unsigned char *id, size_t id_len, const unsigned char pub[64],
                 unsigned char z[32]) {
  if (id_len > kMaxUserIdBytes) return false;
  unsigned char curve[128];
  words_to_be(::A, curve);
  words_to_be(::B, curve + 32);
  words_to_be(::G, curve + 64);
  words_to_be(::G + 8, curve + 96);
  const unsigned char entl[2] = {static_cast<unsigned char>((id_len * 8) >> 8),
                                 static_cast<unsigned char>(id_len * 8)};
  Sm3Context ctx;
  sm3_init(&ctx);
  sm3_update(&ctx, entl, 2);
  if (id_len > 0) sm3_update(&ctx, id, static_cast<uint32_t>(id_len));
  sm3_update(&ctx, curve, sizeof curve);
  sm3_update(&ctx, pub, 64);
  sm3_finish(z, 32, &ctx, static_cast<uint32_t>(2 + id_len + sizeof curve + 64));
  return true;
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_z_value(const unsigned char *id, uint32_t id_len,
                               const char *public_key, uint32_t public_key_len,
                               unsigned char *out, uint32_t *out_len) {
  if (!out || !out_len || (!id && id_len > 0)) return -1;
  std::memset(out, 0, *out_len);
  if (!id) {
    id = kDefaultUserId;
    id_len = sizeof kDefaultUserId;
  }
  if (id_len > kMaxUserIdBytes) return VN_SM2_ERR_ID_TOO_LONG;
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  AffinePoint point;
  if (!pub.ok() || !public_key_point(&point, pub.data, pub.len)) return -1;
  if (*out_len < 32) return -2;
  sm2_z_value(id, id_len, pub.data, out);
  *out_len = 32;
  return 0;
}

}  // extern "C"
