/* vornaltcore/data_symbols.h: the constant tables the library exports as
 * data: the base64 alphabet, the SM4 constants and the SM2 curve constants.
 *
 * Their short names (S, CK, FK, P, A, B, N, G) are part of the library's
 * data interface, and for that reason they live in this header alone: no
 * other public header, the umbrella vornaltcore/vornaltcore.h included,
 * declares or includes them, so a program that names something N or G of
 * its own is not disturbed. Include this header only where the tables are
 * read.
 *
 * Defined in crypto/base64/base64_dispatch.cpp (base64_chars),
 * crypto/sm4/sm4_constants.cpp (S, CK, FK) and crypto/sm2/tables.cpp
 * (P, A, B, N, G). */
#ifndef VORNALTCORE_DATA_SYMBOLS_H
#define VORNALTCORE_DATA_SYMBOLS_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

/* The base64 alphabet (RFC 4648, section 4) and a terminating zero: the
 * index of a character is its 6-bit value. */
VN_API extern const char base64_chars[65];

/* SM4 constants (GB/T 32907): the S-box with entry i in the low byte, the
 * key-schedule constants CK0..CK31 and the system parameters FK0..FK3. */
VN_API extern const uint32_t S[256];
VN_API extern const uint32_t CK[32];
VN_API extern const uint32_t FK[4];

/* SM2 curve constants (GB/T 32918.5) as eight 32-bit words, least
 * significant word first: the field prime P, the coefficients A (= P - 3)
 * and B, the order N of the base point, and the base point G (x in words
 * 0..7, y in words 8..15). */
VN_API extern const uint32_t P[8];
VN_API extern const uint32_t A[8];
VN_API extern const uint32_t B[8];
VN_API extern const uint32_t N[8];
VN_API extern const uint32_t G[16];

VN_EXTERN_C_END

#endif
