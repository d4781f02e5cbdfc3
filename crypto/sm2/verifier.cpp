// Verifier objects: the public key read and checked, its split tables for
// the double multiplication (verifier_tables.h), and Z, made once, so that
// each message costs two hashes and an eighth of the one-shot doublings.
#include <new>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm2/verifier_tables.h"
#include "vornaltcore/sm2.h"

struct vn_sm2_verifier {
  vn::crypto::sm2::KeySplitTables key;  // Montgomery form
  unsigned char z[32];
};

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_verifier_new(const char *public_key, uint32_t public_key_len,
                                    const unsigned char *id, uint32_t id_len,
                                    vn_sm2_verifier **verifier) {
  if (!verifier) return -1;
  *verifier = nullptr;
  if (const int status = resolve_user_id(&id, &id_len); status != 0) return status;
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  AffinePoint point;
  if (!pub.ok() || !public_key_point(&point, pub.data, pub.len)) return -1;
  auto *made = new (std::nothrow) vn_sm2_verifier;
  if (!made) return -1;
  key_split_tables(&made->key, &point);
  sm2_z_value(id, id_len, pub.data, made->z);
  *verifier = made;
  return 0;
}

int32_t vn_sdkcore_sm2_verifier_verify(const vn_sm2_verifier *verifier, const unsigned char *msg,
                                       uint32_t msg_len, const char *signature,
                                       uint32_t signature_len, uint32_t form) {
  if (!verifier || (!msg && msg_len > 0) || !signature_form_known(form)) return -1;
  unsigned char rs[64];
  if (!read_signature(signature, signature_len, form, rs)) return -1;
  unsigned char e[32];
  standard_digest(verifier->z, msg, msg_len, e);
  return sm2_verify_point(e, &verifier->key, rs);
}

void vn_sdkcore_sm2_verifier_free(vn_sm2_verifier *verifier) { delete verifier; }

}  // extern "C"
