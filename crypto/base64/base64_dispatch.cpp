/*
 * Gives C callers the base64 operations and forwards each one to the implementation the dispatch
 * has chosen. The allocating wrappers size their buffers here, so every implementation writes into
 * memory of the same bounds.
 */
#include <cstdlib>

#include "crypto/base64/base64.h"
#include "crypto/dispatch.h"
#include "crypto/encoding.h"
#include "vornaltcore/data_symbols.h"

extern "C" {
const char base64_chars[65] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // extern "C"

namespace vn::crypto {

namespace {

// Candidates are listed fastest first, as base64.h states, and only the ones built for this
// architecture are included. The scalar implementation comes last on every architecture.
const Base64Impl *const kImpls[] = {
#if defined(__x86_64__)
    &base64_avx512vbmi_impl,
    &base64_avx2_impl,
#endif
#if defined(__aarch64__)
    &base64_neon_impl,
#endif
    &base64_scalar_impl,
};

}  // namespace

constinit Dispatch<Base64Impl> base64_dispatch{kImpls};

uint64_t base64_encode_into(const unsigned char *data, uint64_t n,
                            unsigned char *out) {
  return base64_impl()->encode(data, n, out);
}

uint64_t base64_decode_into(const unsigned char *text, uint64_t n,
                            unsigned char *out) {
  return base64_impl()->decode(text, n, out);
}

unsigned char *base64_encode(const unsigned char *data, uint64_t n,
                             uint64_t *out_len) {
  // The +1 leaves room for the NUL written after the text. On allocation failure the function
  // returns nullptr with length 0.
  const uint64_t text_len = (n + 2) / 3 * 4;
  auto *out = static_cast<unsigned char *>(std::malloc(text_len + 1));
  if (out == nullptr) {
    if (out_len != nullptr) *out_len = 0;
    return nullptr;
  }
  base64_encode_into(data, n, out);
  out[text_len] = 0;
  if (out_len != nullptr) *out_len = text_len;
  return out;
}

unsigned char *base64_decode(const unsigned char *text, uint64_t n,
                             uint64_t *out_len) {
  // This bounds the output of any implementation, since all of them decode byte-for-byte like the
  // scalar one.
  const uint64_t capacity = n / 4 * 3 + (n % 4) * 3 / 4;  // floor(3n / 4)
  auto *out =
      static_cast<unsigned char *>(std::malloc(capacity == 0 ? 1 : capacity));
  uint64_t len = 0;
  if (out != nullptr && n > 0) len = base64_decode_into(text, n, out);
  if (out_len != nullptr) *out_len = len;
  return out;
}

}  // namespace vn::crypto
