/* vornaltcore/crypto.h: text encodings, block ciphers, content codec and
 * digests.
 *
 * Output convention: a function that produces text or bytes takes the
 * caller's buffer `out` and a pointer `out_len` holding its capacity in
 * bytes. On success (0) it clears the buffer over the whole capacity,
 * writes its result from the start, without a terminating zero of its own,
 * and sets `*out_len` to the length produced. On any other status neither
 * the buffer nor `*out_len` is touched, and nothing is ever written past
 * the capacity.
 *
 * Content text: base64 of the data padded with 1 to 16 zero bytes up to the
 * next multiple of 16 above its length and enciphered block by block under
 * a 16-byte key. Decoders also accept the text opened by their own cipher's
 * content marker, "__&AE&__" (AES) or "__&SM&__" (SM4), refuse the other
 * cipher's marker with VN_CODEC_OTHER_MARKER, and return the deciphered
 * bytes followed by at least 16 zero bytes, with `*out_len` set to the
 * count before the first zero byte.
 *
 * Status codes of the codec family, tested in this order: bad argument
 * (null pointer, zero input length, key or vector length other than 16,
 * zero capacity), capacity below the export's own bound, other cipher's
 * marker, result longer than the capacity.
 *
 * Every function here keeps its working state in the call's own storage:
 * any number of threads may call them at once. */
#ifndef VORNALTCORE_CRYPTO_H
#define VORNALTCORE_CRYPTO_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

#define VN_CODEC_OK 0
#define VN_CODEC_BAD_ARGUMENT 4097
#define VN_CODEC_TOO_SMALL (-1)
#define VN_CODEC_OTHER_MARKER (-2)

/* The base64 alphabet (RFC 4648, section 4) and a terminating zero: the
 * index of a character is its 6-bit value. */
VN_API extern const char base64_chars[65];

/* SM4 constants (GB/T 32907): the S-box with entry i in the low byte, the
 * key-schedule constants CK0..CK31 and the system parameters FK0..FK3. */
VN_API extern const uint32_t S[256];
VN_API extern const uint32_t CK[32];
VN_API extern const uint32_t FK[4];

/* Built-in keys. The encoders write the bare body; capacity bound of an
 * encoder: 3/4 of the data length, and the whole text, 4 * ceil(P / 3) for
 * P = (len + 16) rounded down to a multiple of 16. Capacity bound of a
 * decoder: the text length, and the whole plaintext buffer,
 * floor(D / 16) * 16 + 16 for D decoded bytes. */
VN_API int32_t vn_sdkcore_decode(const unsigned char *text, uint32_t text_len,
                                 unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_sm4(const unsigned char *text, uint32_t text_len,
                                     unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_config(const unsigned char *text, uint32_t text_len,
                                        unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_encode_aes_content(const unsigned char *data, uint32_t data_len,
                                             unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_aes_content(const unsigned char *text, uint32_t text_len,
                                             unsigned char *out, uint32_t *out_len);
/* The package index is kept as content text made and read by these two. */
VN_API int32_t vn_sdkcore_encode_sm_content(const unsigned char *data, uint32_t data_len,
                                            unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_decode_sm_content(const unsigned char *text, uint32_t text_len,
                                            unsigned char *out, uint32_t *out_len);

/* The caller's 16-byte key. */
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

/* ECB with the key first. */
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

/* Per-block CBC: every block is combined with the same vector, C_i =
 * E(P_i xor IV), and not chained to the block before it. The decoders have
 * no zero-capacity test (a capacity of 0 gives -1), and for a text without
 * a marker they return success with an empty result when the first 100
 * bytes of the plaintext do not look like UTF-8 text without two-byte
 * sequences. */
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

/* Digests as 64 lowercase hexadecimal characters: SM3 (GB/T 32905) and
 * SHA-256 (FIPS 180-4) of exactly `data_len` bytes. The capacity must be at
 * least 65, else -1; a null data pointer with a non-zero length or a null
 * output gives VN_CODEC_BAD_ARGUMENT. */
VN_API int32_t vn_sdkcore_message_digest(const unsigned char *data, uint32_t data_len,
                                         unsigned char *out, uint32_t *out_len);
VN_API int32_t vn_sdkcore_message_digest_sha256(const unsigned char *data, uint32_t data_len,
                                                unsigned char *out, uint32_t *out_len);

VN_EXTERN_C_END

#endif
