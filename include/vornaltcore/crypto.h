/* vornaltcore/crypto.h: the content codec, block-cipher text forms and
 * digests.
 *
 * Implemented in crypto/: the codec exports in codec.cpp (on the ciphers of
 * aes/ and sm4/ and the base64 of base64/), the digests in digest.cpp (on
 * sm3/ and sha256/), the status texts in status_text.cpp. The tables these
 * functions rest on are exported as data through vornaltcore/data_symbols.h.
 *
 * Outputs follow the output convention of vornaltcore/export.h. Every
 * function here, on success (VN_CODEC_OK) only, clears the buffer over its
 * whole capacity before writing; on any other status neither the buffer nor
 * `*out_len` is touched.
 *
 * Content text: base64 (RFC 4648, "=" padding, no line breaks) of the data
 * followed by 1 to 16 zero bytes up to the next multiple of 16 above its
 * length, P = (data_len + 16) rounded down to a multiple of 16 bytes,
 * enciphered block by block under a 16-byte key with AES-128 (FIPS 197) or
 * SM4 (GB/T 32907). An encoder writes the bare text, 4 * ceil(P / 3)
 * characters. A decoder also accepts the text opened by its own cipher's
 * content marker, "__&AE&__" (AES) or "__&SM&__" (SM4), and refuses the
 * other cipher's marker with VN_CODEC_OTHER_MARKER. It writes the deciphered
 * blocks followed by at least 16 zero bytes, floor(D / 16) * 16 + 16 bytes
 * for a text of D decoded bytes, and sets `*out_len` to the count of bytes
 * before the first zero byte: the plaintext is read as a text.
 *
 * Capacities. An encoder needs a capacity of at least its text,
 * 4 * ceil(P / 3); it first refuses a capacity below three quarters of
 * data_len (3 * data_len / 4 computed in 32 bits), which that bound always
 * exceeds. A decoder needs a capacity of at least text_len and of at least
 * floor(D / 16) * 16 + 16; text_len + 16 is always enough.
 *
 * Status codes of the codec family, tested in this order: bad argument
 * (null pointer, zero input length, key or vector length other than 16,
 * zero capacity), capacity below the function's first bound, other cipher's
 * marker, result longer than the capacity.
 *
 * Every function here keeps its working state in the call's own storage:
 * any number of threads may call them at once. */
#ifndef VORNALTCORE_CRYPTO_H
#define VORNALTCORE_CRYPTO_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

/* Status codes of the codec family. */
#define VN_CODEC_OK 0
#define VN_CODEC_BAD_ARGUMENT 4097   /* 0x1001: null pointer, empty input, key or vector
                                        not 16 bytes, zero capacity */
#define VN_CODEC_TOO_SMALL (-1)      /* the capacity is below what the result needs */
#define VN_CODEC_OTHER_MARKER (-2)   /* the text opens with the other cipher's marker */

/* vn_sdkcore_codec_status_text describes a status of the functions of this
 * header (see the status convention in vornaltcore/export.h). */
VN_API const char *vn_sdkcore_codec_status_text(int32_t status);

/* ---- Content text under a built-in key. The three built-in 16-byte keys
 * (the general decode key, the content key and the configuration key) are
 * fixed when the library is built; there is no encoder for the general
 * decode key or the configuration key. */

/* vn_sdkcore_decode decodes AES content text under the general decode
 * key. */
VN_API int32_t vn_sdkcore_decode(const unsigned char *text, uint32_t text_len,
                                 unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_decode_sm4 decodes SM4 content text under the general decode
 * key. */
VN_API int32_t vn_sdkcore_decode_sm4(const unsigned char *text, uint32_t text_len,
                                     unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_decode_config decodes AES content text under the configuration
 * key. */
VN_API int32_t vn_sdkcore_decode_config(const unsigned char *text, uint32_t text_len,
                                        unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_encode_aes_content writes the AES content text of `data` under
 * the content key. */
VN_API int32_t vn_sdkcore_encode_aes_content(const unsigned char *data, uint32_t data_len,
                                             unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_decode_aes_content decodes AES content text under the content
 * key. */
VN_API int32_t vn_sdkcore_decode_aes_content(const unsigned char *text, uint32_t text_len,
                                             unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_encode_sm_content writes the SM4 content text of `data` under
 * the content key. The index of every package this library writes is such a
 * text (package.h). */
VN_API int32_t vn_sdkcore_encode_sm_content(const unsigned char *data, uint32_t data_len,
                                            unsigned char *out, uint32_t *out_len);

/* vn_sdkcore_decode_sm_content decodes SM4 content text under the content
 * key; packages' encrypted indexes are read with it. */
VN_API int32_t vn_sdkcore_decode_sm_content(const unsigned char *text, uint32_t text_len,
                                            unsigned char *out, uint32_t *out_len);

/* ---- Content text under the caller's 16-byte key (`key_len` must be 16).
 * vn_sdkcore_encode_key and vn_sdkcore_decode_key use AES-128,
 * vn_sdkcore_encode_sm4key and vn_sdkcore_decode_sm4key SM4. */
VN_API int32_t vn_sdkcore_encode_key(const unsigned char *data, uint32_t data_len,
                                     const unsigned char *key, uint32_t key_len,
                                     unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_key(const unsigned char *text, uint32_t text_len,
                                     const unsigned char *key, uint32_t key_len,
                                     unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_encode_sm4key(const unsigned char *data, uint32_t data_len,
                                        const unsigned char *key, uint32_t key_len,
                                        unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_sm4key(const unsigned char *text, uint32_t text_len,
                                        const unsigned char *key, uint32_t key_len,
                                        unsigned char *out, uint32_t *out_len);

/* ---- ECB with the key first: the same content text as the caller-key
 * functions (AES-128 for vn_sdkcore_aes_ecb_*, SM4 for vn_sdkcore_sm4_ecb_*),
 * after an entry test that returns VN_CODEC_BAD_ARGUMENT for a null key, a
 * key length other than 16, a null or empty input or a null output. */
VN_API int32_t vn_sdkcore_aes_ecb_encrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *data, uint32_t data_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_aes_ecb_decrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *text, uint32_t text_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_sm4_ecb_encrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *data, uint32_t data_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_sm4_ecb_decrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *text, uint32_t text_len,
                                          unsigned char *out, uint32_t *out_len);

/* ---- Per-block CBC under the caller's 16-byte key and 16-byte vector
 * (AES-128 for vn_sdkcore_aes_cbc_*, SM4 for vn_sdkcore_sm4_cbc_*): every
 * block is combined with the same vector, C_i = E(P_i xor IV), and not
 * chained to the block before it; otherwise the content text above. The
 * decoders have no zero-capacity test (a capacity of 0 gives
 * VN_CODEC_TOO_SMALL), and for a text without a marker they return success
 * with an empty result when the first 100 bytes of the plaintext do not
 * look like UTF-8 text without two-byte sequences; such a text may be
 * longer than the capacity would hold. */
VN_API int32_t vn_sdkcore_aes_cbc_encrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *iv, uint32_t iv_len,
                                          const unsigned char *data, uint32_t data_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_aes_cbc_decrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *iv, uint32_t iv_len,
                                          const unsigned char *text, uint32_t text_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_sm4_cbc_encrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *iv, uint32_t iv_len,
                                          const unsigned char *data, uint32_t data_len,
                                          unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_sm4_cbc_decrypt(const unsigned char *key, uint32_t key_len,
                                          const unsigned char *iv, uint32_t iv_len,
                                          const unsigned char *text, uint32_t text_len,
                                          unsigned char *out, uint32_t *out_len);

/* ---- Digests as 64 lowercase hexadecimal characters of exactly `data_len`
 * bytes (0 included): vn_sdkcore_message_digest is SM3 (GB/T 32905),
 * vn_sdkcore_message_digest_sha256 SHA-256 (FIPS 180-4). The capacity must
 * be at least 65, else VN_CODEC_TOO_SMALL, so that a zero follows the text;
 * a null data pointer with a non-zero length or a null output gives
 * VN_CODEC_BAD_ARGUMENT. */
VN_API int32_t vn_sdkcore_message_digest(const unsigned char *data, uint32_t data_len,
                                         unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_message_digest_sha256(const unsigned char *data, uint32_t data_len,
                                                unsigned char *out, uint32_t *out_len);

/* ---- Digests in steps ----
 *
 * SM3 or SHA-256 of any number of bytes, fed in pieces of any size (64-bit
 * lengths). The state lives in the caller's context: no allocation, and one
 * context serves one thread at a time. The digest is 32 raw bytes (the
 * `digest` argument of vn_sdkcore_sm2_sign_digest), not text.
 *
 *   vn_sdkcore_digest_context ctx;
 *   vn_sdkcore_digest_init(&ctx, VN_DIGEST_SM3);
 *   while (more) vn_sdkcore_digest_update(&ctx, piece, piece_len);
 *   vn_sdkcore_digest_final(&ctx, digest, &digest_len);  // capacity >= 32
 *
 * Statuses: VN_CODEC_BAD_ARGUMENT for a null pointer (data may be null when
 * its length is 0), an unknown algorithm, or a context that init did not
 * prepare or final has already closed; VN_CODEC_TOO_SMALL from final when
 * the capacity is below 32 (the context stays usable). */
#define VN_DIGEST_SM3 0u
#define VN_DIGEST_SHA256 1u
#define VN_DIGEST_LENGTH 32u
#define VN_DIGEST_CONTEXT_SIZE 128u

typedef struct vn_sdkcore_digest_context {
  uint64_t opaque[VN_DIGEST_CONTEXT_SIZE / 8];
} vn_sdkcore_digest_context;

/* vn_sdkcore_digest_init prepares `ctx` for the algorithm VN_DIGEST_SM3 or
 * VN_DIGEST_SHA256, forgetting whatever it held. */
VN_API int32_t vn_sdkcore_digest_init(vn_sdkcore_digest_context *ctx, uint32_t algorithm);
/* vn_sdkcore_digest_update adds `len` bytes of `data` to the message. */
VN_API int32_t vn_sdkcore_digest_update(vn_sdkcore_digest_context *ctx,
                                        const unsigned char *data, uint64_t len);
/* vn_sdkcore_digest_final writes the 32-byte digest (output convention
 * above) and wipes the context; it needs init again before further use. */
VN_API int32_t vn_sdkcore_digest_final(vn_sdkcore_digest_context *ctx, unsigned char *out,
                                       uint32_t *out_len);

VN_EXTERN_C_END

#endif
