// The words for each status of the codec family (content codec, block-cipher
// text forms, digests).
#include "vornaltcore/crypto.h"

extern "C" {

const char *vn_sdkcore_codec_status_text(int32_t status) {
  switch (status) {
    case VN_CODEC_OK: return "success";
    case VN_CODEC_BAD_ARGUMENT:
      return "bad argument (a null pointer, an empty input, a key or vector that is not "
             "16 bytes, or no capacity)";
    case VN_CODEC_TOO_SMALL: return "the result does not fit the output buffer";
    case VN_CODEC_OTHER_MARKER: return "the text carries the other cipher's content marker";
    default: return "unknown status";
  }
}

}  // extern "C"
