// The two digest exports: SM3 and SHA-256 as lowercase hexadecimal text.
#include <cstring>

#include "crypto/encoding.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm3.h"
#include "vornaltcore/crypto.h"

namespace vn::crypto {

namespace {

// The text is 64 characters; the capacity must leave room for a zero after
// it, which the clearing provides.
constexpr uint32_t kMinCapacity = 65;

template <class Digest>
int32_t digest_text(const unsigned char *data, uint32_t data_len, unsigned char *out,
                    uint32_t *out_len, Digest digest) {
  if (out == nullptr || out_len == nullptr || (data == nullptr && data_len != 0)) {
    return VN_CODEC_BAD_ARGUMENT;
  }
  if (*out_len < kMinCapacity) return VN_CODEC_TOO_SMALL;
  unsigned char bytes[32];
  static const unsigned char kEmpty[1] = {0};
  digest(data_len == 0 ? kEmpty : data, data_len, bytes);
  std::memset(out, 0, *out_len);
  hex_encode(bytes, 32, reinterpret_cast<char *>(out));
  *out_len = 64;
  return VN_CODEC_OK;
}

}  // namespace

}  // namespace vn::crypto

using namespace vn::crypto;

extern "C" {

int32_t vn_sdkcore_message_digest(const unsigned char *data, uint32_t data_len,
                                  unsigned char *out, uint32_t *out_len) {
  return digest_text(data, data_len, out, out_len,
                     [](const unsigned char *d, uint32_t n, unsigned char *o) {
                       sm3_digest(d, n, o, 32);
                     });
}

int32_t vn_sdkcore_message_digest_sha256(const unsigned char *data, uint32_t data_len,
                                         unsigned char *out, uint32_t *out_len) {
  return digest_text(data, data_len, out, out_len,
                     [](const unsigned char *d, uint32_t n, unsigned char *o) {
                       sha256_digest(d, n, o);
                     });
}

}  // extern "C"
