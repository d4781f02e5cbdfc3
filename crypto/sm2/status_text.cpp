// The words for each status of the SM2 family.
#include "vornaltcore/sm2.h"

extern "C" {

// Returns a string literal, which has static storage, so the caller never frees it.
const char *vn_sdkcore_sm2_status_text(int32_t status) {
  switch (status) {
    case VN_SM2_OK: return "success";
    case VN_SM2_ERR_FAILED:
      return "malformed input or a cryptographic failure (wrong key, damaged data)";
    case VN_SM2_ERR_TOO_SMALL:
      return "the result does not fit the output buffer (or a key seed above 384 bytes)";
    case VN_SM2_ERR_ID_TOO_LONG:
      return "the user ID is longer than 8191 bytes (its length in bits must fit 16 bits)";
    // Any value outside the four named statuses gets a generic text rather than a null pointer.
    default: return "unknown status";
  }
}

}  // extern "C"
