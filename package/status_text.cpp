// The words for each status of the package family.
#include "vornaltcore/package.h"

extern "C" {

// Returns a string literal with static storage, so the caller must not free or modify it, and the
// pointer stays valid for the whole run.
const char *vn_sdkcore_qarc_status_text(int32_t status) {
  switch (status) {
    case VN_QARC_OK: return "success";
    case VN_QARC_ERR_OPEN: return "a file cannot be opened or created";
    case VN_QARC_ERR_READ: return "a read came up short (file cut short or changed while read)";
    case VN_QARC_ERR_SEEK: return "a seek failed";
    case VN_QARC_ERR_WRITE: return "a write came up short (disk full?)";
    case VN_QARC_ERR_INDEX: return "the package index cannot be decrypted, parsed or trusted";
    case VN_QARC_ERR_NO_HANDLE: return "no package handle";
    case VN_QARC_ERR_NO_INDEX: return "the package holds no index";
    case VN_QARC_ERR_NO_PATH: return "no entry path given";
    case VN_QARC_ERR_NOT_FOUND: return "no such entry in the package";
    case VN_QARC_ERR_NO_SIZE: return "the entry has no size (it is a directory)";
    case VN_QARC_ERR_RANGE: return "the read offset lies beyond the entry's end";
    // Packing and converting return this when the freshly encrypted index fails the check that it
    // decrypts back to the same text.
    case VN_QARC_ERR_ROUND_TRIP: return "the encrypted index does not decrypt back to the index";
    case VN_QARC_ERR_NOT_FILE: return "the entry is not a file";
    case VN_QARC_ERR_TOO_DEEP: return "the tree nests deeper than a package may hold";
    // Any other value, negative ones included, lands here instead of yielding null, so callers can
    // print the result without a check.
    default: return "unknown status";
  }
}

}  // extern "C"
