// Every status code of each library family in words, so that a failure line
// says what went wrong and not only a number.
#include <string>

#include "cli.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/package.h"

namespace vn::vornalt {

static std::string unknown(int32_t status) {
  return "unexpected status " + std::to_string(status) + " from the library";
}

std::string qarc_status_words(int32_t status) {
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
    case VN_QARC_ERR_ROUND_TRIP: return "the encrypted index does not decrypt back to the index";
    case VN_QARC_ERR_NOT_FILE: return "the entry is not a file";
    default: return unknown(status);
  }
}

std::string codec_status_words(int32_t status) {
  switch (status) {
    case VN_CODEC_OK: return "success";
    case VN_CODEC_BAD_ARGUMENT: return "bad argument (empty input or a key that is not 16 bytes)";
    case VN_CODEC_TOO_SMALL: return "the result does not fit the output buffer";
    case VN_CODEC_OTHER_MARKER: return "the text carries the other cipher's content marker";
    default: return unknown(status);
  }
}

std::string sm2_status_words(int32_t status) {
  switch (status) {
    case 0: return "success";
    case -1: return "malformed input or a cryptographic failure (wrong key, damaged data)";
    case -2: return "the result does not fit the output buffer (or a key seed above 384 bytes)";
    default: return unknown(status);
  }
}

std::string zstd_status_words(int32_t status) {
  switch (status) {
    case 0: return "success";
    case 2: return "a file cannot be opened";
    case 5: return "the output file took fewer bytes than were decoded (disk full?)";
    case 8: return "out of memory for a work buffer";
    case 10: return "the input is empty or ends inside a frame (truncated)";
    case 11: return "no decoder context can be created";
    case 13: return "not Zstandard data, or the data are corrupt";
    default: return unknown(status);
  }
}

}  // namespace vn::vornalt
