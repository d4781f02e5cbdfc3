// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) and lowercase
// hexadecimal, the text forms of every key, ciphertext, signature and digest.
// Internal to the library.
#pragma once

#include <cstdint>

namespace vn::crypto {

// base64_encode returns a new malloc'ed buffer holding the base64 text of
// `data` and a terminating zero byte, or null when out of memory; *out_len
// gets the text length, 4 * ceil(n / 3). The caller frees the buffer.
unsigned char *base64_encode(const unsigned char *data, uint64_t n,
                             uint64_t *out_len);

// base64_decode never fails on its input: it skips every byte outside the
// alphabet, stops at the first '=', and decodes a trailing group of 2 or 3
// characters to 1 or 2 bytes. Returns a new malloc'ed buffer of
// floor(3n / 4) bytes (at least one), or null when out of memory; *out_len
// gets the number of bytes decoded. The caller frees the buffer.
unsigned char *base64_decode(const unsigned char *text, uint64_t n,
                             uint64_t *out_len);

// Writes exactly 2n lowercase hexadecimal digits of `data` to `out`, without
// a terminator.
void hex_encode(const unsigned char *data, uint32_t n, char *out);

// Core loops on caller buffers, for callers that size the output themselves.
// base64_encode_into writes 4 * ceil(n / 3) characters (no terminator) and
// returns that count; base64_decode_into writes at most floor(3n / 4) bytes
// and returns the count.
uint64_t base64_encode_into(const unsigned char *data, uint64_t n,
                            unsigned char *out);
uint64_t base64_decode_into(const unsigned char *text, uint64_t n,
                            unsigned char *out);

// base64_encode_into for secrets (private keys): no table and no branch on
// the data, on every processor.
uint64_t base64_encode_secret_into(const unsigned char *data, uint64_t n,
                                   unsigned char *out);
// base64_decode_into for secret texts (private keys): the same result, with
// no branch or memory index on the values of the characters, only on
// where the text has characters outside the alphabet and its '='.
uint64_t base64_decode_secret_into(const unsigned char *text, uint64_t n,
                                   unsigned char *out);

// The number of bytes base64_decode_into would write for this text,
// without writing them.
uint64_t base64_decoded_length(const unsigned char *text, uint64_t n);

}  // namespace vn::crypto
