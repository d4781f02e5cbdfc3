// The content codec cores behind the exports of vornaltcore/crypto.h.
// Internal; the exports are thin wrappers that pick cipher, key and mode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::crypto {

enum class CodecCipher { kAes, kSm4 };
// kEcb: each block enciphered on its own. kCbcSameVector: each block is
// combined with the same chaining vector before enciphering (or after
// deciphering), and the decoder checks an unmarked result for plausibility.
enum class CodecMode { kEcb, kCbcSameVector };

int32_t codec_encode(CodecCipher cipher, CodecMode mode, const unsigned char *data,
                     uint32_t data_len, const unsigned char *key, uint32_t key_len,
                     const unsigned char *iv, uint32_t iv_len, unsigned char *out,
                     uint32_t *out_len);
int32_t codec_decode(CodecCipher cipher, CodecMode mode, const unsigned char *text,
                     uint32_t text_len, const unsigned char *key, uint32_t key_len,
                     const unsigned char *iv, uint32_t iv_len, unsigned char *out,
                     uint32_t *out_len);

// True when the first `limit` bytes of `p` (of `size` bytes) hold only
// ASCII and sequences led by 0xE0..0xFF with their continuation bytes; a
// sequence that starts below the limit is checked to its end.
bool plausible_text(const unsigned char *p, size_t size, size_t limit);

}  // namespace vn::crypto
