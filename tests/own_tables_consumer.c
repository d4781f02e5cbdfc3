/* A program that defines globals under the short names of the library's
 * exported tables (S, CK, FK, base64_chars, P, G, ...) must not change what
 * the library computes: the library binds its own references to its own
 * tables. Linked against the shared library like any application. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vornaltcore/crypto.h>

const uint32_t S[256] = {0};
const uint32_t CK[32] = {0};
const uint32_t FK[4] = {0};
const char base64_chars[65] = "zyxwvutsrqponmlkjihgfedcbaZYXWVUTSRQPONMLKJIHGFEDCBA9876543210+/";
const uint32_t P[8] = {0};
const uint32_t N[8] = {0};
const uint32_t G[16] = {0};

int main(void) {
  /* The SM4 example of GB/T 32907 (key = plaintext = 0123...3210); the
   * export pads one zero block and writes base64. */
  static const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                        0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  static const char want[] = "aB7fNNIGll6Gs+lPU25CRiZ39GsJwSLMl1UzEFvUoio=";
  unsigned char out[64];
  uint32_t len = sizeof out;
  int32_t status = vn_sdkcore_sm4_ecb_encrypt(key, 16, key, 16, out, &len);
  if (status != 0 || len != strlen(want) || memcmp(out, want, len) != 0) {
    fprintf(stderr, "status %d, text %.*s, expected %s\n", (int)status, (int)len,
            (const char *)out, want);
    return 1;
  }
  return 0;
}
