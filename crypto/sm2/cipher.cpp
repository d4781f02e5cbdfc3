// SM2 encryption (GB/T 32918.4): C1 = k*G (x1 || y1, no format byte),
// C2 = M xor KDF(x2 || y2), C3 = SM3(x2 || M || y2), (x2, y2) = k*P.
// The cores work on C1 || C2 || C3; the exports reorder for order 1
// (C1 || C3 || C2). Decryption releases the message only after C3 matches.
#include <cstdlib>
#include <cstring>

#include "crypto/encoding.h"
#include "crypto/declassify.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm3.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

namespace {

constexpr size_t kOverhead = 96;  // C1 (64) + C3 (32)

bool is_infinity(const AffinePoint *a) {
  return ((u256_is_zero_mask(&a->x) & u256_is_zero_mask(&a->y)) & 1) != 0;
}

// SM3(x2 || msg || y2), hashing the message in place.
void hash_c3(const unsigned char xy[64], const unsigned char *msg, size_t n,
             unsigned char out[32]) {
  Sm3Context ctx;
  sm3_init(&ctx);
  sm3_update(&ctx, xy, 32);
  sm3_update(&ctx, msg, static_cast<uint32_t>(n));
  sm3_update(&ctx, xy + 32, 32);
  sm3_finish(out, 32, &ctx, static_cast<uint32_t>(n + 64));
  secure_wipe(&ctx, sizeof ctx);
}

// Writes the key stream and tells whether it is all zero.
bool key_stream(const unsigned char xy[64], size_t n, unsigned char *out) {
  sm2_kdf(xy, 64, n, out);
  unsigned char any = 0;
  for (size_t i = 0; i < n; ++i) any |= out[i];
  return any != 0;
}

struct Buffer {
  unsigned char *data;
  size_t len;
  explicit Buffer(size_t n) : data(static_cast<unsigned char *>(std::calloc(n ? n : 1, 1))), len(n) {}
  ~Buffer() {
    if (data) {
      secure_wipe(data, len);
      std::free(data);
    }
  }
  Buffer(const Buffer &) = delete;
  Buffer &operator=(const Buffer &) = delete;
};

}  // namespace

namespace {

enum class EncryptResult { kOk, kRefused, kZeroKeyStream };

EncryptResult encrypt_with_k(const unsigned char *msg, size_t n,
                             const unsigned char *k, size_t k_len,
                             const unsigned char *pub, size_t pub_len,
                             unsigned char *out, size_t *out_len) {
  if (k_len != 32 || pub_len != 64) return EncryptResult::kRefused;
  U256 scalar;
  u256_from_be(&scalar, k);
  EncryptResult result = EncryptResult::kRefused;
  AffinePoint c1, peer, shared;
  JacobianPoint c1_j, shared_j;
  unsigned char xy[64];
  // A key off the curve (or with a coordinate of p or more) would put k*P
  // in a small group where the key stream can be guessed.
  if (!scalar_in_range(&scalar) || n < 1 || !public_key_point(&peer, pub, pub_len)) goto done;
  point_mul_base_jacobian(&c1_j, &scalar);
  point_mul_jacobian(&shared_j, &peer, &scalar);
  points_to_affine2(&c1, &c1_j, &shared, &shared_j);
  // A key at infinity (or one that lands there) would give a key stream
  // anyone can compute.
  if (is_infinity(&c1) || is_infinity(&shared)) goto done;
  affine_to_bytes(xy, &shared);
  if (!key_stream(xy, n, out + 64)) {
    result = EncryptResult::kZeroKeyStream;
    goto done;
  }
  affine_to_bytes(out, &c1);
  for (size_t i = 0; i < n; ++i) out[64 + i] ^= msg[i];
  hash_c3(xy, msg, n, out + 64 + n);
  *out_len = n + kOverhead;
  result = EncryptResult::kOk;
done:
  secure_wipe(&scalar, sizeof scalar);
  secure_wipe(&shared, sizeof shared);
  secure_wipe(&shared_j, sizeof shared_j);
  secure_wipe(&c1_j, sizeof c1_j);
  secure_wipe(xy, sizeof xy);
  return result;
}

}  // namespace

int sm2_encrypt_raw_for_testing(const unsigned char *msg, size_t n, const unsigned char *k,
                                size_t k_len, const unsigned char *pub, size_t pub_len,
                                unsigned char *out, size_t *out_len) {
  return encrypt_with_k(msg, n, k, k_len, pub, pub_len, out, out_len) ==
                 EncryptResult::kOk
             ? 0
             : -1;
}

int sm2_decrypt_raw(const unsigned char *ct, size_t ct_len,
                    const unsigned char *d, size_t d_len, unsigned char *out,
                    size_t *out_len) {
  if (ct_len <= kOverhead || d_len != 32) return -1;
  const size_t n = ct_len - kOverhead;
  U256 x, y, key;
  u256_from_be(&x, ct);
  u256_from_be(&y, ct + 32);
  // Coordinates must be field elements, and C1 a point of the curve.
  if ((u256_lt_mask(&x, &kFieldP) & u256_lt_mask(&y, &kFieldP) & 1) == 0) return -1;
  AffinePoint c1, shared;
  affine_from_bytes(&c1, ct);
  if (!point_on_curve(&c1)) return -1;
  u256_from_be(&key, d);
  int status = -1;
  unsigned char xy[64];
  unsigned char c3[32];
  // Whether decryption goes on or fails is public; the values are not.
  if (ct_declassify_bool(!scalar_in_range(&key))) goto done;
  point_mul(&shared, &c1, &key);
  if (ct_declassify_bool(is_infinity(&shared))) goto done;
  affine_to_bytes(xy, &shared);
  if (ct_declassify_bool(!key_stream(xy, n, out))) {
    secure_wipe(out, n);
    goto done;
  }
  for (size_t i = 0; i < n; ++i) out[i] ^= ct[64 + i];
  hash_c3(xy, out, n, c3);
  *out_len = n;
  if (ct_declassify_bool(!equal_ct(c3, ct + 64 + n, 32))) {
    secure_wipe(out, n);
    goto done;
  }
  status = 0;
done:
  secure_wipe(&key, sizeof key);
  secure_wipe(&shared, sizeof shared);
  secure_wipe(xy, sizeof xy);
  return status;
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_encrypt(const unsigned char *msg,
                               uint32_t msg_len,
                               const char *public_key,
                               uint32_t public_key_len, char *out,
                               uint32_t *out_len, uint32_t order) {
  if (!out || !out_len || !msg || msg_len == 0) return VN_SM2_ERR_FAILED;
  const size_t raw_len = static_cast<size_t>(msg_len) + kOverhead;
  if (*out_len < raw_len) return VN_SM2_ERR_FAILED;
  DecodedText pub(public_key, public_key_len, TextKind::public_value);
  Buffer raw(raw_len);
  if (!pub.ok() || !raw.data) return VN_SM2_ERR_FAILED;
  // An all-zero key stream (likely only for very short messages: 1 in 256
  // for one byte) calls for a fresh k, as GB/T 32918.4 prescribes.
  size_t produced = 0;
  EncryptResult result = EncryptResult::kZeroKeyStream;
  for (int attempt = 0; attempt < 64 && result == EncryptResult::kZeroKeyStream; ++attempt) {
    unsigned char k[32];
    if (!random_scalar(k)) return VN_SM2_ERR_FAILED;
    result = encrypt_with_k(msg, msg_len, k, sizeof k, pub.data, pub.len, raw.data, &produced);
    secure_wipe(k, sizeof k);
  }
  if (result != EncryptResult::kOk) return VN_SM2_ERR_FAILED;
  if (order == 1) {
    // C1 || C2 || C3 -> C1 || C3 || C2
    unsigned char c3[32];
    std::memcpy(c3, raw.data + 64 + msg_len, 32);
    std::memmove(raw.data + 96, raw.data + 64, msg_len);
    std::memcpy(raw.data + 64, c3, 32);
  }
  return deliver_base64(out, out_len, raw.data, produced);
}

int32_t vn_sdkcore_sm2_decrypt(const char *ciphertext,
                               uint32_t ciphertext_len,
                               const char *private_key,
                               uint32_t private_key_len,
                               unsigned char *out, uint32_t *out_len,
                               uint32_t order) {
  if (!out || !out_len || !ciphertext || ciphertext_len == 0) return VN_SM2_ERR_FAILED;
  // Until a message is formed, the produced length is 2T + 1 zero bytes.
  uint64_t produced = 2 * static_cast<uint64_t>(ciphertext_len) + 1;
  DecodedText key(private_key, private_key_len);
  DecodedText ct(ciphertext, ciphertext_len, TextKind::public_value);
  if (!key.ok() || !ct.ok()) return VN_SM2_ERR_FAILED;
  if (order == 1 && ct.len >= kOverhead) {
    // C1 || C3 || C2 -> C1 || C2 || C3
    const size_t n = ct.len - kOverhead;
    unsigned char c3[32];
    std::memcpy(c3, ct.data + 64, 32);
    std::memmove(ct.data + 64, ct.data + 96, n);
    std::memcpy(ct.data + 64 + n, c3, 32);
  }
  const size_t n = ct.len > kOverhead ? ct.len - kOverhead : 0;
  Buffer message(n);
  if (!message.data) return VN_SM2_ERR_FAILED;
  size_t formed = 0;
  const int status = sm2_decrypt_raw(ct.data, ct.len, key.data, key.len,
                                     message.data, &formed);
  if (formed != 0) produced = formed;
  if (produced > *out_len) return VN_SM2_ERR_TOO_SMALL;
  std::memset(out, 0, *out_len);
  if (status == 0) std::memcpy(out, message.data, formed);
  *out_len = static_cast<uint32_t>(produced);
  return status;
}

}  // extern "C"
