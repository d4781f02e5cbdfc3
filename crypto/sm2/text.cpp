// Base64 text forms of keys, hashes, signatures and ciphertexts.
#include <cstdlib>
#include <cstring>

#include "crypto/encoding.h"
#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

int deliver_base64(char *out, uint32_t *out_len, const unsigned char *bytes,
                   size_t n, bool secret) {
  // *out_len is both the input capacity and the output length, so it is read before anything is
  // written.
  const uint32_t cap = *out_len;
  std::memset(out, 0, cap);
  // Padded base64 length in 64 bits, so a large n cannot wrap: 64 bytes give 88 characters.
  const uint64_t text_len = 4 * ((static_cast<uint64_t>(n) + 2) / 3);
  if (text_len > cap) return -2;
  auto *text = reinterpret_cast<unsigned char *>(out);
  if (secret) {
    base64_encode_secret_into(bytes, n, text);
  } else {
    base64_encode_into(bytes, n, text);
  }
  *out_len = static_cast<uint32_t>(text_len);
  return 0;
}

DecodedText::DecodedText(const char *text, uint32_t n, TextKind kind) {
  // Example: n = 88 gives 22 * 3 + 0 = 66 bytes.
  const uint64_t capacity = uint64_t{n} / 4 * 3 + (n % 4) * 3 / 4;  // floor(3n / 4)
  // At least one byte is allocated, so an empty or null text still gives ok() with len 0.
  data = static_cast<unsigned char *>(std::malloc(capacity == 0 ? 1 : capacity));
  if (data != nullptr && text != nullptr) {
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    len = kind == TextKind::secret ? base64_decode_secret_into(in, n, data)
                                   : base64_decode_into(in, n, data);
  }
}

DecodedText::~DecodedText() {
  if (data != nullptr) {
    // Only the len decoded bytes are wiped, not the whole allocation.
    secure_wipe(data, len);
    std::free(data);
  }
}

}  // namespace vn::crypto::sm2
