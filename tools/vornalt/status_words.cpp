// Every status code of each library family in words, so that a failure line
// says what went wrong and not only a number: the library's own status
// texts, and for a value the library does not know, the number itself.
#include <cstring>
#include <string>

#include "cli.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"
#include "vornaltcore/sm2.h"

namespace vn::vornalt {

static std::string words(const char *text, int32_t status) {
  if (std::strcmp(text, "unknown status") == 0) {
    return "unexpected status " + std::to_string(status) + " from the library";
  }
  return text;
}

std::string qarc_status_words(int32_t status) {
  return words(vn_sdkcore_qarc_status_text(status), status);
}

std::string codec_status_words(int32_t status) {
  return words(vn_sdkcore_codec_status_text(status), status);
}

std::string sm2_status_words(int32_t status) {
  return words(vn_sdkcore_sm2_status_text(status), status);
}

std::string zstd_status_words(int32_t status) {
  return words(vn_sdkcore_decompress_status_text(status), status);
}

}  // namespace vn::vornalt
