/* Prints the cryptographic extensions that a program sees through
 * getauxval, so that each qemu test run states what it exercised. */
#include <asm/hwcap.h>
#include <stdio.h>
#include <sys/auxv.h>

int main(void) {
  const unsigned long hw = getauxval(AT_HWCAP);
  static const struct { const char *name; unsigned long bit; } caps[] = {
      {"aes", HWCAP_AES},   {"pmull", HWCAP_PMULL}, {"sha1", HWCAP_SHA1},
      {"sha2", HWCAP_SHA2}, {"sha3", HWCAP_SHA3},   {"sha512", HWCAP_SHA512},
      {"sm3", HWCAP_SM3},   {"sm4", HWCAP_SM4},
  };
  int any = 0;
  printf("crypto extensions seen:");
  for (size_t i = 0; i < sizeof caps / sizeof caps[0]; ++i) {
    if (hw & caps[i].bit) {
      printf(" %s", caps[i].name);
      any = 1;
    }
  }
  printf("%s\n", any ? "" : " none");
  return 0;
}
