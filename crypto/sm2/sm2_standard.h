// SM2 in the forms its peers exchange: public keys checked before use, the
// user-ID value Z of GB/T 32918.2, DER signatures and GM/T 0009 DER
// ciphertexts. Internal to the library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

// The identifier both sides assume when none has been agreed.
inline constexpr unsigned char kDefaultUserId[16] = {'1', '2', '3', '4', '5', '6', '7', '8',
                                                     '1', '2', '3', '4', '5', '6', '7', '8'};
// ENTL holds the identifier's length in bits in 16 bits.
inline constexpr size_t kMaxUserIdBytes = 0xFFFF / 8;

// public_key_point reads 64 bytes x || y into *out (Montgomery form) and
// tells whether they form a usable public key: both coordinates below p and
// the point on the curve (which leaves out the point at infinity, stored as
// (0, 0)). Every path that uses a peer's public key goes through it.
bool public_key_point(AffinePoint *out, const unsigned char *pub, size_t pub_len);

// sm2_z_value writes Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA)
// for the public key x || y. false when the identifier is longer than
// kMaxUserIdBytes.
bool sm2_z_value(const unsigned char *id, size_t id_len, const unsigned char pub[64],
                 unsigned char z[32]);

// ---- signatures over e = SM3(Z || M) (sign_id.cpp) ----
// VN_SM2_SIGNATURE_RAW or VN_SM2_SIGNATURE_DER.
bool signature_form_known(uint32_t form);
// The identifier the caller means: none given (null, length 0) is the
// default one. 0, or -1 for null with a length, VN_SM2_ERR_ID_TOO_LONG for
// one longer than kMaxUserIdBytes.
int resolve_user_id(const unsigned char **id, uint32_t *id_len);
// e = SM3(Z || M).
void standard_digest(const unsigned char z[32], const unsigned char *msg, uint32_t msg_len,
                     unsigned char e[32]);
// The text of r || s in `form` (deliver_base64's statuses).
int deliver_signature(const unsigned char rs[64], uint32_t form, char *out, uint32_t *out_len);
// r || s of a signature text in `form`; false when it is malformed.
bool read_signature(const char *text, uint32_t text_len, uint32_t form, unsigned char rs[64]);
// The private key's bytes decode to 32 bytes and d lies in 1..n - 2
// (1 + d must be invertible).
bool usable_private_key(const DecodedText &key);
// The public key of a usable private key d (32 bytes), derived once and
// then remembered for later signatures with the same key (see
// public_key_memo.cpp); false when it cannot be derived.
bool remembered_public_key(const unsigned char d[32], unsigned char pub[64]);

// Signs with fresh randomness: `core(k, rs)` makes r || s with the nonce k
// and returns 0, or nonzero for a k that makes r or s zero (probability
// about 2^-255), which is drawn again. Delivers the signature in `form`;
// -1 when no randomness is available or every draw failed.
template <class Core>
int sign_with_random_k(Core &&core, uint32_t form, char *out, uint32_t *out_len) {
  unsigned char rs[64];
  int status = -1;
  for (int attempt = 0; attempt < 4 && status != 0; ++attempt) {
    unsigned char k[32];
    if (!random_scalar(k)) return -1;
    status = core(static_cast<const unsigned char *>(k), rs);
    secure_wipe(k, sizeof k);
  }
  if (status != 0) return -1;
  return deliver_signature(rs, form, out, out_len);
}

// ---- DER ----
// Upper bounds of the encodings.
inline constexpr size_t kDerSignatureMax = 72;
uint64_t der_ciphertext_length(uint64_t c2_len);  // at most this, for a C2 of c2_len

// SEQUENCE { INTEGER r, INTEGER s } of r || s; returns its length.
size_t der_signature_encode(const unsigned char rs[64], unsigned char out[kDerSignatureMax]);
// Strict DER (minimal lengths and INTEGERs, non-negative, at most 256 bits,
// nothing after the SEQUENCE) into r || s.
bool der_signature_decode(const unsigned char *der, size_t der_len, unsigned char rs[64]);

// SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3, OCTET STRING C2 } of
// C1 || C3 || C2 (c_len >= 96); returns the length written, at most
// der_ciphertext_length(c_len - 96).
size_t der_ciphertext_encode(const unsigned char *c, size_t c_len, unsigned char *out);
// Strict DER as above, C3 exactly 32 bytes; writes C1 || C3 || C2 to out
// (room for der_len + 64 bytes is enough:
// short INTEGERs make the DER shorter than the raw form) and its length to *out_len.
bool der_ciphertext_decode(const unsigned char *der, size_t der_len, unsigned char *out,
                           size_t *out_len);

}  // namespace vn::crypto::sm2
