// Test seam: AES-128 and SM4 block and CBC runs with the key given at every
// call, checked against published vectors on every implementation. Only
// the test library contains them; the library's own cipher modes live in
// the codec.
#pragma once

#include <cstdint>

namespace vn::crypto {

// The block operations copy `len` (16) bytes from in to out and encipher
// or decipher them there. The CBC runs work on `len` bytes (a multiple of
// 16; any rest is ignored), chaining block to block from `iv`; the AES
// encryption run leaves each input block xored with its chaining block,
// and the caller's vector is only read. A null key or vector does nothing.
void aes_encrypt_block_for_testing(const unsigned char *in, const unsigned char *key,
                                   unsigned char *out, uint32_t len);
void aes_decrypt_block_for_testing(const unsigned char *in, const unsigned char *key,
                                   unsigned char *out, uint32_t len);
void aes_cbc_encrypt_blocks_for_testing(unsigned char *out, unsigned char *in, uint32_t len,
                                        const unsigned char *key, const unsigned char *iv);
void aes_cbc_decrypt_blocks_for_testing(unsigned char *out, const unsigned char *in,
                                        uint32_t len, const unsigned char *key,
                                        const unsigned char *iv);

// SM4 runs over `len` bytes, a positive multiple of 16 (any rest is
// ignored); the CBC runs chain from `iv`, which is only read.
void sm4_encrypt_blocks_for_testing(const unsigned char *key, const unsigned char *in,
                                    unsigned char *out, int len);
void sm4_decrypt_blocks_for_testing(const unsigned char *key, const unsigned char *in,
                                    unsigned char *out, int len);
void sm4_cbc_encrypt_blocks_for_testing(const unsigned char *key, const unsigned char *iv,
                                        const unsigned char *in, unsigned char *out, int len);
void sm4_cbc_decrypt_blocks_for_testing(const unsigned char *key, const unsigned char *iv,
                                        const unsigned char *in, unsigned char *out, int len);

}  // namespace vn::crypto
