// Content codec: zero padding to whole blocks, AES-128 or SM4, base64.
//
// The key is expanded once per call (a built-in SM4 key once per process)
// and the blocks go through the cipher in
// runs. The encoder enciphers and base64-encodes a chunk at a time through
// a small stack buffer; the decoder first counts the bytes the text decodes
// to, so that it can refuse a result that would not fit before touching
// the output, and then deciphers in place in the output.
#include "crypto/codec.h"

#include <cstdlib>
#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/encoding.h"
#include "crypto/builtin_keys.h"
#include "crypto/sm4/sm4.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/crypto.h"

namespace vn::crypto {

namespace {

constexpr unsigned char kAesMarker[8] = {'_', '_', '&', 'A', 'E', '&', '_', '_'};
constexpr unsigned char kSm4Marker[8] = {'_', '_', '&', 'S', 'M', '&', '_', '_'};

// One call's expanded key, wiped when the call ends. A built-in SM4 key
// takes its round keys expanded once per process; any other SM4 key is
// expanded for encryption on first use, so that a text of one or two
// blocks can take the path that runs key schedule and cipher side by side.
class BlockKey {
 public:
  BlockKey(CodecCipher cipher, const unsigned char key[16], bool decrypt)
      : cipher_(cipher), decrypt_(decrypt), key_(key) {
    if (cipher_ == CodecCipher::kAes) {
      aes_ = aes_impl();
      aes_->expand(key, &aes_schedule_, decrypt);
    } else {
      sm4_ = sm4_impl();
      if (const uint32_t *builtin = builtin_sm4_round_keys(key, decrypt)) {
        sm4_schedule_ = builtin;
      } else if (decrypt) {
        sm4_expand(key, sm4_rk_, true);
        sm4_schedule_ = sm4_rk_;
      }
    }
  }
  // Only the schedule this call filled is wiped (and nothing is cleared
  // beforehand): short texts are common and pay for every byte of it.
  ~BlockKey() {
    if (cipher_ == CodecCipher::kAes) secure_wipe(&aes_schedule_, sizeof aes_schedule_);
    if (sm4_schedule_ == sm4_rk_) secure_wipe(sm4_rk_, sizeof sm4_rk_);
  }
  BlockKey(const BlockKey &) = delete;
  BlockKey &operator=(const BlockKey &) = delete;

  void run(const unsigned char *in, unsigned char *out, size_t blocks) {
    if (blocks == 0) return;
    if (cipher_ == CodecCipher::kSm4) {
      if (sm4_schedule_ == nullptr && blocks <= 2) {
        return sm4_encrypt_with_key(key_, in, out, blocks);
      }
      if (sm4_schedule_ == nullptr) {
        sm4_expand(key_, sm4_rk_, false);
        sm4_schedule_ = sm4_rk_;
      }
      sm4_->crypt(sm4_schedule_, in, out, blocks);
    } else if (decrypt_) {
      aes_->decrypt(&aes_schedule_, in, out, blocks);
    } else {
      aes_->encrypt(&aes_schedule_, in, out, blocks);
    }
  }

 private:
  CodecCipher cipher_;
  bool decrypt_;
  const unsigned char *key_;
  // The round keys in use: a built-in key's, kept for the process, or
  // sm4_rk_ once expanded; null until then.
  const uint32_t *sm4_schedule_ = nullptr;
  const AesImpl *aes_ = nullptr;
  const Sm4Impl *sm4_ = nullptr;
  AesSchedule aes_schedule_;
  uint32_t sm4_rk_[32];
};

void xor_vector(unsigned char *p, size_t blocks, const unsigned char iv[16]) {
  for (size_t b = 0; b < blocks; ++b, p += 16) {
    for (int j = 0; j < 16; ++j) p[j] ^= iv[j];
  }
}

bool bad_key(const unsigned char *key, uint32_t key_len) {
  return key == nullptr || key_len != 16;
}

}  // namespace

bool plausible_text(const unsigned char *p, size_t size, size_t limit) {
  size_t pos = 0;
  while (pos < limit) {
    const unsigned lead = p[pos];
    if (lead < 0x80) {
      ++pos;
      continue;
    }
    if (lead < 0xE0) return false;
    const size_t len = lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : lead < 0xFE ? 6
                       : lead == 0xFE ? 7 : 8;
    for (size_t k = 1; k < len; ++k) {
      if (pos + k >= size || (p[pos + k] & 0xC0) != 0x80) return false;
    }
    pos += len;
  }
  return true;
}

int32_t codec_encode(CodecCipher cipher, CodecMode mode, const unsigned char *data,
                     uint32_t data_len, const unsigned char *key, uint32_t key_len,
                     const unsigned char *iv, uint32_t iv_len, unsigned char *out,
                     uint32_t *out_len) {
  const bool cbc = mode == CodecMode::kCbcSameVector;
  if (out == nullptr || out_len == nullptr || data_len == 0 || data == nullptr ||
      bad_key(key, key_len) || (cbc && (iv == nullptr || iv_len != 16))) {
    return VN_CODEC_BAD_ARGUMENT;
  }
  const uint32_t capacity = *out_len;
  if (capacity == 0) return VN_CODEC_BAD_ARGUMENT;
  // Three quarters of the data length, in 32 bits as the interface defines.
  if (capacity < static_cast<uint32_t>(3u * data_len) / 4) return VN_CODEC_TOO_SMALL;
  const uint64_t padded = (uint64_t{data_len} + 16) & ~uint64_t{15};
  const uint64_t text_len = (padded + 2) / 3 * 4;
  if (text_len > capacity) return VN_CODEC_TOO_SMALL;

  BlockKey block_key(cipher, key, false);
  // A multiple of 48 bytes, so that every chunk but the last base64-encodes
  // without padding characters.
  constexpr size_t kChunk = 3072;
  alignas(16) unsigned char chunk[kChunk];
  const uint64_t whole = data_len & ~uint32_t{15};
  unsigned char *o = out;
  // Only the bytes a chunk ever held need wiping: short texts are common.
  const size_t used = static_cast<size_t>(padded < kChunk ? padded : kChunk);
  for (uint64_t pos = 0; pos < padded; pos += kChunk) {
    const size_t n = static_cast<size_t>(padded - pos < kChunk ? padded - pos : kChunk);
    if (pos + n <= whole) {
      std::memcpy(chunk, data + pos, n);
    } else {
      // The last chunk holds the final block: the data's tail and zeros.
      const size_t from_data = static_cast<size_t>(data_len - pos);
      std::memcpy(chunk, data + pos, from_data);
      std::memset(chunk + from_data, 0, n - from_data);
    }
    if (cbc) xor_vector(chunk, n / 16, iv);
    block_key.run(chunk, chunk, n / 16);
    o += base64_encode_into(chunk, n, o);
  }
  secure_wipe(chunk, used);
  std::memset(out + text_len, 0, capacity - text_len);
  *out_len = static_cast<uint32_t>(text_len);
  return VN_CODEC_OK;
}

int32_t codec_decode(CodecCipher cipher, CodecMode mode, const unsigned char *text,
                     uint32_t text_len, const unsigned char *key, uint32_t key_len,
                     const unsigned char *iv, uint32_t iv_len, unsigned char *out,
                     uint32_t *out_len) {
  const bool cbc = mode == CodecMode::kCbcSameVector;
  if (out == nullptr || out_len == nullptr || text_len == 0 || text == nullptr ||
      bad_key(key, key_len) || (cbc && (iv == nullptr || iv_len != 16))) {
    return VN_CODEC_BAD_ARGUMENT;
  }
  const uint32_t capacity = *out_len;
  if (!cbc && capacity == 0) return VN_CODEC_BAD_ARGUMENT;
  if (capacity < text_len) return VN_CODEC_TOO_SMALL;

  const unsigned char *body = text;
  uint32_t body_len = text_len;
  bool marked = false;
  if (text_len >= 8) {
    const unsigned char *own = cipher == CodecCipher::kAes ? kAesMarker : kSm4Marker;
    const unsigned char *other = cipher == CodecCipher::kAes ? kSm4Marker : kAesMarker;
    if (std::memcmp(text, other, 8) == 0) return VN_CODEC_OTHER_MARKER;
    if (std::memcmp(text, own, 8) == 0) {
      body += 8;
      body_len -= 8;
      marked = true;
    }
  }
  const uint64_t decoded = base64_decoded_length(body, body_len);
  const uint64_t blocks = decoded / 16;
  // The plaintext buffer: the whole deciphered blocks and one zero block.
  const uint64_t plain_len = blocks * 16 + 16;
  const bool check_text = cbc && !marked;
  if (plain_len > capacity && !check_text) return VN_CODEC_TOO_SMALL;
  BlockKey block_key(cipher, key, true);

  if (plain_len > capacity) {
    // Too long for the output, unless the plausibility check would empty
    // the result anyway: find that out in a buffer of our own.
    auto *plain = static_cast<unsigned char *>(std::calloc(plain_len, 1));
    if (plain == nullptr) return VN_CODEC_TOO_SMALL;
    base64_decode_into(body, body_len, plain);
    std::memset(plain + blocks * 16, 0, 16);
    block_key.run(plain, plain, blocks);
    xor_vector(plain, blocks, iv);
    const bool plausible = plausible_text(plain, plain_len, plain_len < 100 ? plain_len : 100);
    secure_wipe(plain, plain_len);
    std::free(plain);
    if (plausible) return VN_CODEC_TOO_SMALL;
    std::memset(out, 0, capacity);
    *out_len = 0;
    return VN_CODEC_OK;
  }

  // decoded <= plain_len <= capacity: the bytes fit where they are deciphered.
  base64_decode_into(body, body_len, out);
  block_key.run(out, out, blocks);
  if (cbc) xor_vector(out, blocks, iv);
  std::memset(out + blocks * 16, 0, capacity - blocks * 16);
  if (check_text && !plausible_text(out, plain_len, plain_len < 100 ? plain_len : 100)) {
    secure_wipe(out, plain_len);
    *out_len = 0;
    return VN_CODEC_OK;
  }
  const void *zero = std::memchr(out, 0, plain_len);
  *out_len = static_cast<uint32_t>(static_cast<const unsigned char *>(zero) - out);
  return VN_CODEC_OK;
}

// Exports.

namespace {

constexpr CodecCipher kAes = CodecCipher::kAes;
constexpr CodecCipher kSm4 = CodecCipher::kSm4;
constexpr CodecMode kEcb = CodecMode::kEcb;
constexpr CodecMode kCbc = CodecMode::kCbcSameVector;

bool ecb_entry_ok(const unsigned char *key, uint32_t key_len, const unsigned char *in,
                  uint32_t in_len, const unsigned char *out) {
  return !bad_key(key, key_len) && in != nullptr && in_len != 0 && out != nullptr;
}

}  // namespace

}  // namespace vn::crypto

using namespace vn::crypto;

extern "C" {

int32_t vn_sdkcore_decode(const unsigned char *text, uint32_t text_len, unsigned char *out,
                          uint32_t *out_len) {
  return codec_decode(kAes, kEcb, text, text_len, kGeneralDecodeKey, 16, nullptr, 0, out,
                      out_len);
}

int32_t vn_sdkcore_decode_sm4(const unsigned char *text, uint32_t text_len,
                              unsigned char *out, uint32_t *out_len) {
  return codec_decode(kSm4, kEcb, text, text_len, kGeneralDecodeKey, 16, nullptr, 0, out,
                      out_len);
}

int32_t vn_sdkcore_decode_config(const unsigned char *text, uint32_t text_len,
                                 unsigned char *out, uint32_t *out_len) {
  return codec_decode(kAes, kEcb, text, text_len, kConfigKey, 16, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_encode_aes_content(const unsigned char *data, uint32_t data_len,
                                      unsigned char *out, uint32_t *out_len) {
  return codec_encode(kAes, kEcb, data, data_len, kContentKey, 16, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_decode_aes_content(const unsigned char *text, uint32_t text_len,
                                      unsigned char *out, uint32_t *out_len) {
  return codec_decode(kAes, kEcb, text, text_len, kContentKey, 16, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_encode_sm_content(const unsigned char *data, uint32_t data_len,
                                     unsigned char *out, uint32_t *out_len) {
  return codec_encode(kSm4, kEcb, data, data_len, kContentKey, 16, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_decode_sm_content(const unsigned char *text, uint32_t text_len,
                                     unsigned char *out, uint32_t *out_len) {
  return codec_decode(kSm4, kEcb, text, text_len, kContentKey, 16, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_encode_key(const unsigned char *data, uint32_t data_len,
                              const unsigned char *key, uint32_t key_len, unsigned char *out,
                              uint32_t *out_len) {
  return codec_encode(kAes, kEcb, data, data_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_decode_key(const unsigned char *text, uint32_t text_len,
                              const unsigned char *key, uint32_t key_len, unsigned char *out,
                              uint32_t *out_len) {
  return codec_decode(kAes, kEcb, text, text_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_encode_sm4key(const unsigned char *data, uint32_t data_len,
                                 const unsigned char *key, uint32_t key_len,
                                 unsigned char *out, uint32_t *out_len) {
  return codec_encode(kSm4, kEcb, data, data_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_decode_sm4key(const unsigned char *text, uint32_t text_len,
                                 const unsigned char *key, uint32_t key_len,
                                 unsigned char *out, uint32_t *out_len) {
  return codec_decode(kSm4, kEcb, text, text_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_aes_ecb_encrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *data, uint32_t data_len,
                                   unsigned char *out, uint32_t *out_len) {
  if (!ecb_entry_ok(key, key_len, data, data_len, out)) return VN_CODEC_BAD_ARGUMENT;
  return codec_encode(kAes, kEcb, data, data_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_aes_ecb_decrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *text, uint32_t text_len,
                                   unsigned char *out, uint32_t *out_len) {
  if (!ecb_entry_ok(key, key_len, text, text_len, out)) return VN_CODEC_BAD_ARGUMENT;
  return codec_decode(kAes, kEcb, text, text_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_sm4_ecb_encrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *data, uint32_t data_len,
                                   unsigned char *out, uint32_t *out_len) {
  if (!ecb_entry_ok(key, key_len, data, data_len, out)) return VN_CODEC_BAD_ARGUMENT;
  return codec_encode(kSm4, kEcb, data, data_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_sm4_ecb_decrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *text, uint32_t text_len,
                                   unsigned char *out, uint32_t *out_len) {
  if (!ecb_entry_ok(key, key_len, text, text_len, out)) return VN_CODEC_BAD_ARGUMENT;
  return codec_decode(kSm4, kEcb, text, text_len, key, key_len, nullptr, 0, out, out_len);
}

int32_t vn_sdkcore_aes_cbc_encrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *iv, uint32_t iv_len,
                                   const unsigned char *data, uint32_t data_len,
                                   unsigned char *out, uint32_t *out_len) {
  return codec_encode(kAes, kCbc, data, data_len, key, key_len, iv, iv_len, out, out_len);
}

int32_t vn_sdkcore_aes_cbc_decrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *iv, uint32_t iv_len,
                                   const unsigned char *text, uint32_t text_len,
                                   unsigned char *out, uint32_t *out_len) {
  return codec_decode(kAes, kCbc, text, text_len, key, key_len, iv, iv_len, out, out_len);
}

int32_t vn_sdkcore_sm4_cbc_encrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *iv, uint32_t iv_len,
                                   const unsigned char *data, uint32_t data_len,
                                   unsigned char *out, uint32_t *out_len) {
  return codec_encode(kSm4, kCbc, data, data_len, key, key_len, iv, iv_len, out, out_len);
}

int32_t vn_sdkcore_sm4_cbc_decrypt(const unsigned char *key, uint32_t key_len,
                                   const unsigned char *iv, uint32_t iv_len,
                                   const unsigned char *text, uint32_t text_len,
                                   unsigned char *out, uint32_t *out_len) {
  return codec_decode(kSm4, kCbc, text, text_len, key, key_len, iv, iv_len, out, out_len);
}

}  // extern "C"
