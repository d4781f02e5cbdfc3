// The words for each status of the decompression family.
#include "vornaltcore/decompress.h"

extern "C" {

// Maps each status code of the decompression family to fixed text; the result is a string literal,
// so callers need not free it.
const char *vn_sdkcore_decompress_status_text(int32_t status) {
  switch (status) {
    case VN_DECOMPRESS_OK: return "success";
    case VN_DECOMPRESS_ERR_OPEN: return "a file cannot be opened";
    case VN_DECOMPRESS_ERR_WRITE:
      return "the output file took fewer bytes than were decoded (disk full?)";
    case VN_DECOMPRESS_ERR_NO_MEMORY: return "out of memory for a work buffer";
    case VN_DECOMPRESS_ERR_TRUNCATED: return "the input is empty or ends inside a frame (truncated)";
    case VN_DECOMPRESS_ERR_NO_CONTEXT: return "no decoder context can be created";
    case VN_DECOMPRESS_ERR_DECODE: return "not Zstandard data, or the data are corrupt";
    // Any value outside the known codes, including codes from other families, gets this same
    // fallback text.
    default: return "unknown status";
  }
}

}  // extern "C"
