// Base64 text forms of keys, hashes, signatures and ciphertexts.
#include <cstdlib>
#include <cstring>

#include "crypto/encoding.h"
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

int deliver_base64(char *out, uint32_t *out_len, const unsigned char *bytes,
                   size_t n) {
  const uint32_t cap = *out_len;
  std::memset(out, 0, cap);
  const uint64_t text_len = 4 * ((static_cast<uint64_t>(n) + 2) / 3);
  if (text_len > cap) return -2;
  base64_encode_into(bytes, n, reinterpret_cast<unsigned char *>(out));
  *out_len = static_cast<uint32_t>(text_len);
  return 0;
}

DecodedText::DecodedText(const char *text, uint32_t n) {
  static const char empty = 0;
  data = base64_decode(reinterpret_cast<const unsigned char *>(text ? text : &empty),
                       text ? n : 0, &len);
}

DecodedText::~DecodedText() {
  if (data != nullptr) {
    secure_wipe(data, len);
    std::free(data);
  }
}

}  // namespace vn::crypto::sm2
