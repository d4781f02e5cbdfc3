/* Preloaded into the arm64 test programs under qemu-aarch64 to stand in for
 * a CPU without the cryptographic extensions (as on many Cortex-A53 and A55
 * boards): the AES, PMULL, SHA-1, SHA-2, SHA-3, SHA-512, SM3 and SM4 bits
 * disappear from what getauxval reports, so the library takes its portable
 * paths although the emulated CPU could run the instructions.
 * None of qemu's CPU models lacks these extensions, and qemu cannot switch
 * them off one by one. */
#define _GNU_SOURCE
#include <asm/hwcap.h>
#include <dlfcn.h>
#include <sys/auxv.h>

unsigned long getauxval(unsigned long type) {
  static unsigned long (*real_getauxval)(unsigned long);
  if (real_getauxval == 0) {
    real_getauxval = (unsigned long (*)(unsigned long))dlsym(RTLD_NEXT, "getauxval");
    if (real_getauxval == 0) return 0;
  }
  unsigned long value = real_getauxval(type);
  if (type == AT_HWCAP) {
    value &= ~(unsigned long)(HWCAP_AES | HWCAP_PMULL | HWCAP_SHA1 | HWCAP_SHA2 |
                              HWCAP_SHA3 | HWCAP_SHA512 | HWCAP_SM3 | HWCAP_SM4);
  } else if (type == AT_HWCAP2) {
    value &= ~(unsigned long)(HWCAP2_SVEAES | HWCAP2_SVEPMULL | HWCAP2_SVESHA3 |
                              HWCAP2_SVESM4);
  }
  return value;
}
