/* vornaltcore/sm2.h: SM2 public-key crypto on the recommended curve of
 * GB/T 32918.5: key pairs, encryption, signatures and their base64 texts.
 *
 * Text forms, all base64 (RFC 4648) without line breaks:
 *   private key   32 bytes d, big-endian                    44 characters
 *   public key    64 bytes x || y of d*G (no 04 prefix)     88 characters
 *   message hash  32 bytes e = SM3(message), no Z value     44 characters
 *   signature     64 bytes r || s, big-endian, no DER       88 characters
 *   ciphertext    C1 || C3 || C2 (order 1) or C1 || C2 || C3 (any other
 *                 order), C1 = x1 || y1 (64 bytes, no 04 prefix),
 *                 C3 = SM3(x2 || M || y2), C2 = M xor KDF(x2 || y2)
 *
 * Implemented in crypto/sm2/: key pairs in keys.cpp, encryption and
 * decryption in cipher.cpp, hashes, signatures and verification in
 * sign.cpp, the status texts in status_text.cpp; standard signatures with
 * a user ID and over a caller's digest in sign_id.cpp, the Z value in
 * user_id.cpp, DER forms in der.cpp, public-key checks and derivation in
 * public_key.cpp, the remembered public keys of sign_id in
 * public_key_memo.cpp, the signer and verifier objects in signer.cpp and
 * verifier.cpp; the curve arithmetic they share in field.cpp and
 * point.cpp. The curve constants are exported as
 * data through vornaltcore/data_symbols.h.
 *
 * Outputs follow the output convention of vornaltcore/export.h: a function
 * clears the buffer over its capacity and writes its result without a
 * terminating zero; each function below tells what is left after a failure.
 *
 * Status codes (named below): VN_SM2_OK, VN_SM2_ERR_FAILED (-1) for any
 * cryptographic failure or malformed input, VN_SM2_ERR_TOO_SMALL (-2) for a
 * result longer than the capacity (or a key seed longer than 384 bytes),
 * VN_SM2_ERR_ID_TOO_LONG (-3) for a user ID whose length in bits does not
 * fit 16 bits.
 *
 * Public keys are checked wherever they are used (encryption, verification,
 * the Z value): both coordinates below p, the point on the curve, not the
 * point at infinity; any other key gives VN_SM2_ERR_FAILED.
 * Key, hash, signature and ciphertext texts are untrusted input: the base64
 * decoder is lenient, and every decoded length and value is checked.
 *
 * Randomness comes from the operating system (getrandom). The functions
 * may be called from several threads at once; apart from the signer and
 * verifier objects below, the only state they keep is the public keys of
 * the last few private keys that signed with a user ID (never the private
 * keys themselves). */
#ifndef VORNALTCORE_SM2_H
#define VORNALTCORE_SM2_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

/* Status codes of the SM2 family. */
#define VN_SM2_OK 0
#define VN_SM2_ERR_FAILED (-1)    /* malformed input or a cryptographic failure */
#define VN_SM2_ERR_TOO_SMALL (-2) /* a result longer than its capacity, or a key
                                     seed longer than 384 bytes */
#define VN_SM2_ERR_ID_TOO_LONG (-3) /* a user ID longer than 8191 bytes */

/* vn_sdkcore_sm2_status_text describes a status of the functions of this
 * header (see the status convention in vornaltcore/export.h). */
VN_API const char *vn_sdkcore_sm2_status_text(int32_t status);

/* vn_sdkcore_sm2_make_key writes the texts of a fresh key pair: the private
 * key (44 characters) to `private_key` and the public key (88) to
 * `public_key`. The private key is SM3(seed || 00000001) of a random
 * 384-character alphanumeric seed, drawn again until 1 <= d <= n - 2.
 * Returns -2 when a capacity is too small for its text (that buffer is left
 * clear, its capacity unchanged), -1 when no randomness is available. */
VN_API int32_t vn_sdkcore_sm2_make_key(char *private_key,
                                       uint32_t *private_key_len,
                                       char *public_key,
                                       uint32_t *public_key_len);

/* vn_sdkcore_sm2_private_key writes the 44-character private-key text of the
 * key seed `seed` (0 to 384 bytes): d = SM3(seed || 00000001). The same seed
 * always gives the same key. Returns -2 for a seed longer than 384 bytes
 * (output and *out_len untouched) or a capacity below 44 (output clear). */
VN_API int32_t vn_sdkcore_sm2_private_key(const unsigned char *seed,
                                          uint32_t seed_len, char *out,
                                          uint32_t *out_len);

/* vn_sdkcore_sm2_public_key writes the 88-character public-key text of the
 * key seed `seed`, the other half of vn_sdkcore_sm2_private_key's pair.
 * Returns -2 as above, -1 when the derived d is 0 or a multiple of n. */
VN_API int32_t vn_sdkcore_sm2_public_key(const unsigned char *seed,
                                         uint32_t seed_len, char *out,
                                         uint32_t *out_len);

/* vn_sdkcore_sm2_encrypt encrypts `msg` (at least 1 byte) to the public-key
 * text and writes the ciphertext text, 4 * ceil((msg_len + 96) / 3)
 * characters, in the component order `order`. Returns -1 for an empty
 * message, a capacity below msg_len + 96, a public key that does not decode
 * to 64 bytes or is not a point of the curve (checked as in verification,
 * see above); -2 when the text does not fit (the output is left clear). */
VN_API int32_t vn_sdkcore_sm2_encrypt(const unsigned char *msg,
                                      uint32_t msg_len,
                                      const char *public_key,
                                      uint32_t public_key_len, char *out,
                                      uint32_t *out_len, uint32_t order);

/* vn_sdkcore_sm2_decrypt decrypts the ciphertext text (component order
 * `order`) with the private-key text and writes the message bytes. Returns
 * 0 with *out_len = message length; -1 when the ciphertext is malformed or
 * does not verify, and then the output holds only zero bytes; -2 when the
 * result does not fit, with the output and *out_len untouched. */
VN_API int32_t vn_sdkcore_sm2_decrypt(const char *ciphertext,
                                      uint32_t ciphertext_len,
                                      const char *private_key,
                                      uint32_t private_key_len,
                                      unsigned char *out, uint32_t *out_len,
                                      uint32_t order);

/* vn_sdkcore_sm2_hash writes the 44-character text of e = SM3(msg).
 * Returns 0, or -2 with the output clear when the capacity is below 44. */
VN_API int32_t vn_sdkcore_sm2_hash(const unsigned char *msg, uint32_t msg_len,
                                   char *out, uint32_t *out_len);

/* vn_sdkcore_sm2_sign signs e = SM3(msg) with the private-key text. It
 * writes the message-hash text (44 characters) to `hash` whatever the
 * outcome, and the signature text (88 characters) to `signature`; after a
 * failure the signature text is that of a 1024-byte zero area (1368
 * characters). Returns -1 when the private key does not decode to 32 bytes
 * or d is outside 1..n - 2; -2 when a text does not fit its capacity (this
 * replaces -1). */
VN_API int32_t vn_sdkcore_sm2_sign(const unsigned char *msg, uint32_t msg_len,
                                   const char *private_key,
                                   uint32_t private_key_len, char *hash,
                                   uint32_t *hash_len, char *signature,
                                   uint32_t *signature_len);

/* vn_sdkcore_sm2_verify returns 0 when the signature text is a valid
 * signature of the message-hash text under the public-key text, and -1
 * otherwise (malformed input and public keys off the curve included). */
VN_API int32_t vn_sdkcore_sm2_verify(const char *hash, uint32_t hash_len,
                                     const char *public_key,
                                     uint32_t public_key_len,
                                     const char *signature,
                                     uint32_t signature_len);

/* ---- Standard signatures, DER forms and derived keys ----
 *
 * Peers (servers, other toolkits) sign and verify e = SM3(Z || M), where
 * Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA) binds the signer's
 * user ID and public key (GB/T 32918.2; GM/T 0009 for the DER forms).
 *
 * User ID arguments: the bytes `id`, `id_len`; a null `id` with length 0
 * means VN_SM2_DEFAULT_ID, a non-null `id` with length 0 the empty ID. An ID
 * longer than 8191 bytes gives VN_SM2_ERR_ID_TOO_LONG (its bit length must fit
 * the 16-bit ENTL).
 *
 * Signature forms, chosen by the `form` argument: VN_SM2_SIGNATURE_RAW, the
 * base64 of r || s (88 characters); VN_SM2_SIGNATURE_DER, the base64 of the
 * DER SEQUENCE { INTEGER r, INTEGER s } (at most 96 characters). Any other
 * form gives -1. DER input must be strict DER.
 *
 * On any failure a signing function leaves its output clear. */

#define VN_SM2_DEFAULT_ID "1234567812345678"
#define VN_SM2_SIGNATURE_RAW 0u
#define VN_SM2_SIGNATURE_DER 1u

/* vn_sdkcore_sm2_sign_id signs e = SM3(Z || msg), with Z computed from the
 * user ID and the public key of the private-key text, and writes the
 * signature text in `form`. Returns -1 when the private key does not decode
 * to 32 bytes or d is outside 1..n - 2, or for an unknown form;
 * VN_SM2_ERR_ID_TOO_LONG; -2 when the text does not fit. */
VN_API int32_t vn_sdkcore_sm2_sign_id(const unsigned char *msg, uint32_t msg_len,
                                      const unsigned char *id, uint32_t id_len,
                                      const char *private_key, uint32_t private_key_len,
                                      char *signature, uint32_t *signature_len,
                                      uint32_t form);

/* vn_sdkcore_sm2_verify_id returns 0 when the signature text (in `form`) is
 * a valid signature of e = SM3(Z || msg) under the public-key text and the
 * user ID, VN_SM2_ERR_ID_TOO_LONG for an over-long ID, and -1 otherwise
 * (malformed input and unusable keys included). */
VN_API int32_t vn_sdkcore_sm2_verify_id(const unsigned char *msg, uint32_t msg_len,
                                        const unsigned char *id, uint32_t id_len,
                                        const char *public_key, uint32_t public_key_len,
                                        const char *signature, uint32_t signature_len,
                                        uint32_t form);

/* vn_sdkcore_sm2_sign_digest and vn_sdkcore_sm2_verify_digest sign and
 * verify a digest e the caller computed (`digest`, exactly 32 bytes), for
 * messages hashed in steps with vn_sdkcore_digest_init and its companions:
 * SM3(M) alone, or SM3(Z || M) with Z from vn_sdkcore_sm2_z_value. Statuses
 * as for the two functions above; a digest length other than 32 gives -1. */
VN_API int32_t vn_sdkcore_sm2_sign_digest(const unsigned char *digest, uint32_t digest_len,
                                          const char *private_key, uint32_t private_key_len,
                                          char *signature, uint32_t *signature_len,
                                          uint32_t form);
VN_API int32_t vn_sdkcore_sm2_verify_digest(const unsigned char *digest, uint32_t digest_len,
                                            const char *public_key, uint32_t public_key_len,
                                            const char *signature, uint32_t signature_len,
                                            uint32_t form);

/* vn_sdkcore_sm2_z_value writes the 32 bytes of Z for the user ID and the
 * public-key text. Returns -1 for an unusable public key,
 * VN_SM2_ERR_ID_TOO_LONG, -2 when the capacity is below 32 (output clear). */
VN_API int32_t vn_sdkcore_sm2_z_value(const unsigned char *id, uint32_t id_len,
                                      const char *public_key, uint32_t public_key_len,
                                      unsigned char *out, uint32_t *out_len);

/* ---- Signer and verifier objects ----
 *
 * For many messages under one key: the object does the work that depends
 * only on the key and the user ID once (the public key, Z, (1 + d)^-1) and
 * then signs or verifies each message as vn_sdkcore_sm2_sign_id and
 * vn_sdkcore_sm2_verify_id do, with the same results. An object may be
 * used by one thread at a time; different objects by different threads.
 *
 * vn_sdkcore_sm2_signer_new makes a signer of the private-key text and the
 * user ID (a null `id` with length 0: VN_SM2_DEFAULT_ID) and stores it in
 * *signer; returns -1 when `signer` is null, the private key does not
 * decode to 32 bytes or d is outside 1..n - 2, or memory runs out;
 * VN_SM2_ERR_ID_TOO_LONG. On failure *signer is set to null.
 * vn_sdkcore_sm2_signer_sign signs e = SM3(Z || msg) and writes the
 * signature text in `form`; statuses and outputs as vn_sdkcore_sm2_sign_id,
 * and -1 for a null signer. vn_sdkcore_sm2_signer_free wipes the signer's
 * secrets and releases it; null is allowed. */
typedef struct vn_sm2_signer vn_sm2_signer;
VN_API int32_t vn_sdkcore_sm2_signer_new(const char *private_key, uint32_t private_key_len,
                                         const unsigned char *id, uint32_t id_len,
                                         vn_sm2_signer **signer);
VN_API int32_t vn_sdkcore_sm2_signer_sign(vn_sm2_signer *signer, const unsigned char *msg,
                                          uint32_t msg_len, char *signature,
                                          uint32_t *signature_len, uint32_t form);
VN_API void vn_sdkcore_sm2_signer_free(vn_sm2_signer *signer);

/* vn_sdkcore_sm2_verifier_new makes a verifier of the public-key text and
 * the user ID; statuses as vn_sdkcore_sm2_signer_new (-1 for an unusable
 * public key). vn_sdkcore_sm2_verifier_verify returns 0 when the signature
 * text (in `form`) is a valid signature of e = SM3(Z || msg), -1 otherwise
 * (a null verifier, malformed input). vn_sdkcore_sm2_verifier_free releases
 * the verifier; null is allowed. */
typedef struct vn_sm2_verifier vn_sm2_verifier;
VN_API int32_t vn_sdkcore_sm2_verifier_new(const char *public_key, uint32_t public_key_len,
                                           const unsigned char *id, uint32_t id_len,
                                           vn_sm2_verifier **verifier);
VN_API int32_t vn_sdkcore_sm2_verifier_verify(const vn_sm2_verifier *verifier,
                                              const unsigned char *msg, uint32_t msg_len,
                                              const char *signature, uint32_t signature_len,
                                              uint32_t form);
VN_API void vn_sdkcore_sm2_verifier_free(vn_sm2_verifier *verifier);

/* vn_sdkcore_sm2_public_key_from_private writes the 88-character public-key
 * text of a private-key text (44 characters). vn_sdkcore_sm2_public_key
 * keeps its meaning (the public key of a key seed), hence the longer name.
 * Returns -1 when the text does not decode to 32 bytes or d is 0 or at least
 * n; -2 when the capacity is below 88 (output clear). */
VN_API int32_t vn_sdkcore_sm2_public_key_from_private(const char *private_key,
                                                      uint32_t private_key_len, char *out,
                                                      uint32_t *out_len);

/* vn_sdkcore_sm2_ciphertext_to_der converts a ciphertext text in component
 * order `order` (1: C1 || C3 || C2, any other: C1 || C2 || C3) into the
 * base64 of the DER SEQUENCE { INTEGER x1, INTEGER y1, OCTET STRING C3,
 * OCTET STRING C2 }; vn_sdkcore_sm2_ciphertext_from_der converts such a DER
 * text back into a ciphertext text of order `order`. Both check the form
 * only (at least 96 bytes, strict DER, a 32-byte C3), not the values: the
 * decryption does. Return -1 for malformed input, -2 when the text does not
 * fit (output clear). */
VN_API int32_t vn_sdkcore_sm2_ciphertext_to_der(const char *ciphertext,
                                                uint32_t ciphertext_len, char *out,
                                                uint32_t *out_len, uint32_t order);
VN_API int32_t vn_sdkcore_sm2_ciphertext_from_der(const char *der, uint32_t der_len,
                                                  char *out, uint32_t *out_len,
                                                  uint32_t order);

VN_EXTERN_C_END

#endif
