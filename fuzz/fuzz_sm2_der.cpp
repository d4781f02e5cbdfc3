// Fuzzes the DER readers of SM2 signatures and ciphertexts. They accept DER
// only, so whatever they accept must encode back to exactly the bytes read;
// through the exports, a DER text that converts to a ciphertext text must
// convert back to the same DER text, and no call writes past its capacity.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/sm2/sm2_standard.h"
#include "vornaltcore/sm2.h"

namespace {

using namespace vn::crypto;
using namespace vn::crypto::sm2;

std::string base64_of(const uint8_t *data, size_t size) {
  std::string text(4 * ((size + 2) / 3), '\0');
  base64_encode_into(data, size, reinterpret_cast<unsigned char *>(text.data()));
  return text;
}

void check_signature(const uint8_t *data, size_t size) {
  unsigned char rs[64];
  if (!der_signature_decode(data, size, rs)) return;
  unsigned char again[kDerSignatureMax];
  const size_t n = der_signature_encode(rs, again);
  if (n != size || std::memcmp(again, data, size) != 0) std::abort();
}

void check_ciphertext(const uint8_t *data, size_t size) {
  std::vector<unsigned char> raw(size + 64);
  size_t raw_len = 0;
  if (!der_ciphertext_decode(data, size, raw.data(), &raw_len)) return;
  if (raw_len < 96 || raw_len > size + 64) std::abort();
  std::vector<unsigned char> again(der_ciphertext_length(raw_len - 96));
  const size_t n = der_ciphertext_encode(raw.data(), raw_len, again.data());
  if (n != size || std::memcmp(again.data(), data, size) != 0) std::abort();
}

void check_exports(const uint8_t *data, size_t size, uint32_t order) {
  const std::string der = base64_of(data, size);
  constexpr size_t kGuard = 16;
  std::vector<char> text(der.size() + 96 + kGuard, 'g');
  uint32_t len = static_cast<uint32_t>(text.size() - kGuard);
  const int32_t status = vn_sdkcore_sm2_ciphertext_from_der(
      der.data(), static_cast<uint32_t>(der.size()), text.data(), &len, order);
  for (size_t i = text.size() - kGuard; i < text.size(); ++i) {
    if (text[i] != 'g') std::abort();
  }
  if (status != 0) return;
  std::vector<char> back(der.size() + kGuard, 'g');
  uint32_t back_len = static_cast<uint32_t>(der.size());
  if (vn_sdkcore_sm2_ciphertext_to_der(text.data(), len, back.data(), &back_len, order) != 0 ||
      back_len != der.size() || std::memcmp(back.data(), der.data(), der.size()) != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const uint32_t order = data[0] & 1;
  check_signature(data + 1, size - 1);
  check_ciphertext(data + 1, size - 1);
  check_exports(data + 1, size - 1, order);
  return 0;
}
