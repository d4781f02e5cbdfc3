/* vornaltcore/crypto.h: text encodings, block ciphers, content codec and
 * digests.
 *
 * Output convention: a function that produces text takes the caller's buffer
 * `out` and a pointer `out_len` holding its capacity in bytes; on success it
 * writes the text from the start of the buffer, without a terminating zero,
 * and sets `*out_len` to the length produced. */
#ifndef VORNALTCORE_CRYPTO_H
#define VORNALTCORE_CRYPTO_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

/* The base64 alphabet (RFC 4648, section 4) and a terminating zero: the
 * index of a character is its 6-bit value. */
VN_API extern const char base64_chars[65];

VN_EXTERN_C_END

#endif
