// Signer objects: the public key, Z and a = (1 + d)^-1 of one key and user
// ID, made once, so that each message costs one k*G, one inversion of its
// Z coordinate and two hashes. The private key itself is not kept: with a,
// s = a (k + r) - r needs no d.
#include <cstring>
#include <new>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "vornaltcore/sm2.h"

struct vn_sm2_signer {
  vn::crypto::sm2::U256 inverse;  // (1 + d)^-1 mod n
  unsigned char z[32];
};

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_signer_new(const char *private_key, uint32_t private_key_len,
                                  const unsigned char *id, uint32_t id_len,
                                  vn_sm2_signer **signer) {
  if (!signer) return -1;
  *signer = nullptr;
  if (const int status = resolve_user_id(&id, &id_len); status != 0) return status;
  DecodedText key(private_key, private_key_len);
  if (!usable_private_key(key)) return -1;
  unsigned char pub[64];
  uint32_t pub_len = 0;
  if (sm2_public_from_private(key.data, key.len, pub, &pub_len) != 0) return -1;
  auto *made = new (std::nothrow) vn_sm2_signer;
  if (!made) return -1;
  sm2_z_value(id, id_len, pub, made->z);
  U256 d, u;
  u256_from_be(&d, key.data);
  const U256 one = {{1, 0, 0, 0}};
  ord_add(&u, &one, &d);
  ord_inv(&made->inverse, &u);
  secure_wipe(&d, sizeof d);
  secure_wipe(&u, sizeof u);
  *signer = made;
  return 0;
}

int32_t vn_sdkcore_sm2_signer_sign(vn_sm2_signer *signer, const unsigned char *msg,
                                   uint32_t msg_len, char *signature, uint32_t *signature_len,
                                   uint32_t form) {
  if (!signature || !signature_len) return -1;
  std::memset(signature, 0, *signature_len);
  if (!signer || (!msg && msg_len > 0) || !signature_form_known(form)) return -1;
  unsigned char e[32];
  standard_digest(signer->z, msg, msg_len, e);
  return sign_with_random_k(
      [&](const unsigned char k[32], unsigned char rs[64]) {
        return sm2_sign_with_inverse(e, k, &signer->inverse, rs);
      },
      form, signature, signature_len);
}

void vn_sdkcore_sm2_signer_free(vn_sm2_signer *signer) {
  if (!signer) return;
  secure_wipe(signer, sizeof *signer);
  delete signer;
}

}  // extern "C"
