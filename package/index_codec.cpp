// The index in its encrypted form: content text of the SM4 codec under the
// content key, written without a content marker.
#include <algorithm>
#include <cstring>

#include "package/qarc_internal.h"
#include "vornaltcore/crypto.h"

namespace vn::qarc {

void put_preamble(unsigned char out[16], uint32_t index_len) {
  const uint32_t words[4] = {0, index_len + 8u, 0, index_len};
  for (int w = 0; w < 4; ++w) {
    for (int b = 0; b < 4; ++b) out[w * 4 + b] = static_cast<unsigned char>(words[w] >> (8 * b));
  }
}

bool encrypt_index_checked(std::string_view text, std::string &out) {
  const uint64_t n = text.size();
  // The codec pads to m = 16 * floor(n / 16) + 16 bytes and writes base64 of
  // them; header_size (index + 8) must stay a 32-bit value.
  const uint64_t padded = n / 16 * 16 + 16;
  const uint64_t encoded = (padded + 2) / 3 * 4;
  if (n == 0 || encoded + 16 > UINT32_MAX - 8) return false;
  std::string enc(encoded + 16, '\0');
  auto cap = static_cast<uint32_t>(enc.size());
  if (vn_sdkcore_encode_sm_content(reinterpret_cast<const unsigned char *>(text.data()),
                                   static_cast<uint32_t>(n),
                                   reinterpret_cast<unsigned char *>(enc.data()), &cap) != 0 ||
      cap > enc.size()) {
    return false;
  }
  enc.resize(cap);
  std::string back;
  if (!decrypt_index(enc.c_str(), enc.size(), back) || back.size() != n ||
      std::memcmp(back.data(), text.data(), n) != 0) {
    return false;
  }
  // And the reader must be able to parse what comes back.
  cJSON *parsed = parse_json(back.c_str());
  const bool object = cJSON_IsObject(parsed);
  cJSON_Delete(parsed);
  if (!object) return false;
  out = std::move(enc);
  return true;
}

bool decrypt_index(const char *text, uint64_t len, std::string &out) {
  // The text is passed with its terminating zero byte, which the base64
  // decoder skips; the codec writes floor(D / 16) * 16 + 16 bytes for D
  // decoded bytes (D <= 3/4 of the text), all within len + 116.
  const uint64_t cap64 = len + 116;
  if (cap64 > UINT32_MAX) return false;
  std::string plain(cap64, '\0');
  auto cap = static_cast<uint32_t>(cap64);
  if (vn_sdkcore_decode_sm_content(reinterpret_cast<const unsigned char *>(text),
                                   static_cast<uint32_t>(len + 1),
                                   reinterpret_cast<unsigned char *>(plain.data()), &cap) != 0) {
    return false;
  }
  // The plaintext counts up to its first zero byte.
  plain.resize(std::min<std::size_t>(cap, std::strlen(plain.c_str())));
  out = std::move(plain);
  return true;
}

}  // namespace vn::qarc
