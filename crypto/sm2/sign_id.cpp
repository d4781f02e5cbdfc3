// Standard SM2 signatures: e = SM3(Z || M) with the signer's user-ID value
// Z, as servers and other toolkits sign and verify them, and signatures
// over a digest e the caller computed (for data hashed in a stream).
// Signatures travel as base64 of r || s or of their DER SEQUENCE.
#include <cstring>

#include "crypto/digest_stream.h"
#include "crypto/declassify.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

// Any value other than the two forms is rejected with -1 by each export in this file, before a key
// or signature text is decoded.
bool signature_form_known(uint32_t form) {
  return form == VN_SM2_SIGNATURE_RAW || form == VN_SM2_SIGNATURE_DER;
}

// Rewrites the caller's pointer and length in place, so the default 16-byte identifier is what
// gets hashed into Z; a non-null id with length 0 stays an empty identifier.
int resolve_user_id(const unsigned char **id, uint32_t *id_len) {
  if (*id == nullptr) {
    if (*id_len != 0) return -1;
    *id = kDefaultUserId;
    *id_len = sizeof kDefaultUserId;
  }
  // The limit keeps ENTL within 16 bits: 8191 bytes is 65528 bits, while 8192 bytes would be 65536
  // and wrap to zero.
  return *id_len > kMaxUserIdBytes ? VN_SM2_ERR_ID_TOO_LONG : 0;
}

// In 64-bit counts, so that Z and a message of any 32-bit length fit.
void standard_digest(const unsigned char z[32], const unsigned char *msg, uint32_t msg_len,
                     unsigned char e[32]) {
  DigestStream s;
  digest_stream_init(&s, DigestKind::kSm3);
  digest_stream_update(&s, z, 32);
  // Skipping an empty message means a null msg, allowed only when msg_len is 0, is never read.
  if (msg_len > 0) digest_stream_update(&s, msg, msg_len);
  digest_stream_final(&s, e);
}

int deliver_signature(const unsigned char rs[64], uint32_t form, char *out, uint32_t *out_len) {
  // Raw form is r || s as base64: 64 bytes give 4 * 22 = 88 characters.
  if (form == VN_SM2_SIGNATURE_RAW) return deliver_base64(out, out_len, rs, 64);
  unsigned char der[kDerSignatureMax];
  // The DER length varies with the leading bytes of r and s, up to kDerSignatureMax;
  // der_signature_encode returns the count that is then encoded.
  return deliver_base64(out, out_len, der, der_signature_encode(rs, der));
}

bool read_signature(const char *text, uint32_t text_len, uint32_t form, unsigned char rs[64]) {
  // Signatures are public values, so the table decoder is used rather than the constant-time one.
  DecodedText sig(text, text_len, TextKind::public_value);
  if (!sig.ok()) return false;
  if (form == VN_SM2_SIGNATURE_DER) return der_signature_decode(sig.data, sig.len, rs);
  // Raw text must decode to exactly 64 bytes; a longer or shorter one fails rather than being cut
  // or padded.
  if (sig.len != 64) return false;
  std::memcpy(rs, sig.data, 64);
  return true;
}

bool usable_private_key(const DecodedText &key) {
  // A failed decode or any length other than 32 bytes is rejected before any arithmetic on the
  // key.
  if (!key.ok() || key.len != 32) return false;
  static constexpr U256 kOrderMinus1 = {{0x53bbf40939d54122ULL, 0x7203df6b21c6052bULL,
                                         0xffffffffffffffffULL, 0xfffffffeffffffffULL}};
  U256 d;
  u256_from_be(&d, key.data);
  // Whether the key is usable is public; its value is not.
  const bool ok = ct_declassify_bool(
      ((~u256_is_zero_mask(&d) & u256_lt_mask(&d, &kOrderMinus1)) & 1) != 0);
  // Only the scalar copy is wiped here; key.data is wiped by DecodedText's destructor.
  secure_wipe(&d, sizeof d);
  return ok;
}

namespace {

int verify_e(const unsigned char e[32], const AffinePoint *q, const char *signature,
             uint32_t signature_len, uint32_t form) {
  unsigned char rs[64];
  // A malformed signature text gives -1 before any point arithmetic; otherwise the status is
  // sm2_verify_point's.
  if (!read_signature(signature, signature_len, form, rs)) return -1;
  return sm2_verify_point(e, q, rs);
}

int sign_e(const unsigned char e[32], const DecodedText &key, uint32_t form, char *out,
           uint32_t *out_len) {
  // The lambda captures e and the key by reference; sign_with_random_k calls it again with a fresh
  // k, up to four draws, while sm2_sign_raw returns nonzero.
  return sign_with_random_k(
      [&](const unsigned char k[32], unsigned char rs[64]) {
        size_t rs_len = 0;
        return sm2_sign_raw(e, 32, k, 32, key.data, key.len, rs, &rs_len);
      },
      form, out, out_len);
}

}  // namespace

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_sign_id(const unsigned char *msg, uint32_t msg_len,
                               const unsigned char *id, uint32_t id_len,
                               const char *private_key, uint32_t private_key_len,
                               char *signature, uint32_t *signature_len,
                               uint32_t form) {
  if (!signature || !signature_len) return -1;
  // Clearing the whole capacity first means every failure below leaves no partial text in the
  // caller's buffer.
  std::memset(signature, 0, *signature_len);
  // A null message is accepted only with length 0, which signs the empty message.
  if ((!msg && msg_len > 0) || !signature_form_known(form)) return -1;
  if (const int status = resolve_user_id(&id, &id_len); status != 0) return status;
  // Private keys take the default secret kind, the constant-time decoder.
  DecodedText key(private_key, private_key_len);
  if (!usable_private_key(key)) return -1;
  unsigned char pub[64], z[32], e[32];
  // Z binds the signer's public key, so it must be derived from d before Z can be computed.
  if (!remembered_public_key(key.data, pub)) return -1;
  // resolve_user_id has already bounded the identifier, so the length check inside sm2_z_value
  // cannot fail here.
  sm2_z_value(id, id_len, pub, z);
  standard_digest(z, msg, msg_len, e);
  return sign_e(e, key, form, signature, signature_len);
}

int32_t vn_sdkcore_sm2_verify_id(const unsigned char *msg, uint32_t msg_len,
                                 const unsigned char *id, uint32_t id_len,
                                 const char *public_key, uint32_t public_key_len,
                                 const char *signature, uint32_t signature_len,
                                 uint32_t form) {
  // Verification writes no output, so there is no buffer to clear before the input checks.
  if ((!msg && msg_len > 0) || !signature_form_known(form)) return -1;
  if (const int status = resolve_user_id(&id, &id_len); status != 0) return status;
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  AffinePoint point;
  if (!pub.ok() || !public_key_point(&point, pub.data, pub.len)) return -1;
  unsigned char z[32], e[32];
  // Z hashes the decoded key bytes, not the Montgomery-form point that public_key_point produced.
  sm2_z_value(id, id_len, pub.data, z);
  standard_digest(z, msg, msg_len, e);
  return verify_e(e, &point, signature, signature_len, form);
}

int32_t vn_sdkcore_sm2_sign_digest(const unsigned char *digest, uint32_t digest_len,
                                   const char *private_key,
                                   uint32_t private_key_len, char *signature,
                                   uint32_t *signature_len, uint32_t form) {
  if (!signature || !signature_len) return -1;
  std::memset(signature, 0, *signature_len);
  // The caller's 32 bytes are used as e directly; no Z is hashed in, so no public key is derived.
  if (!digest || digest_len != 32 || !signature_form_known(form)) return -1;
  DecodedText key(private_key, private_key_len);
  if (!usable_private_key(key)) return -1;
  return sign_e(digest, key, form, signature, signature_len);
}

int32_t vn_sdkcore_sm2_verify_digest(const unsigned char *digest,
                                     uint32_t digest_len, const char *public_key,
                                     uint32_t public_key_len, const char *signature,
                                     uint32_t signature_len, uint32_t form) {
  if (!digest || digest_len != 32 || !signature_form_known(form)) return -1;
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  AffinePoint point;
  if (!pub.ok() || !public_key_point(&point, pub.data, pub.len)) return -1;
  return verify_e(digest, &point, signature, signature_len, form);
}

}  // extern "C"
