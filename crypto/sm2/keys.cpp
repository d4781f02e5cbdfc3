// Key derivation and the key exports. A private key is always SM3 of a key
// seed followed by the counter 00000001 (the KDF of GB/T 32918.4 for 32
// bytes); make_key draws the seed, the other two take it from the caller.
#include <cstring>

#include "crypto/byte_order.h"
#include "crypto/declassify.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm3.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

namespace {

// Length of the random seed that make_key draws, and the longest seed the two seed-taking exports
// accept; a longer one returns VN_SM2_ERR_TOO_SMALL.
constexpr uint32_t kMaxSeed = 384;
// The padded base64 length of the 32-byte private key (11 groups of 4 characters), checked before
// any key is generated.
constexpr size_t kPrivateText = 44;

// n - 1: make_key keeps d below it, so that 1 + d is invertible when
// signing.
constexpr U256 kOrderMinus1 = {{0x53bbf40939d54122ULL, 0x7203df6b21c6052bULL,
                                0xffffffffffffffffULL, 0xfffffffeffffffffULL}};

}  // namespace

// Hashes z once into base, then for each 32-byte block copies that state, appends the big-endian
// counter (1, 2, ...) and truncates the digest to what is left; e.g. klen = 40 takes 32 bytes with
// counter 1 and 8 with counter 2, and klen = 0 writes nothing.
void sm2_kdf(const unsigned char *z, size_t zlen, size_t klen,
             unsigned char *out) {
  Sm3Context base;
  sm3_init(&base);
  sm3_update(&base, z, static_cast<uint32_t>(zlen));
  uint32_t ct = 1;
  while (klen > 0) {
    Sm3Context ctx = base;
    unsigned char counter[4];
    store_be(counter, ct);
    sm3_update(&ctx, counter, 4);
    const size_t take = klen < 32 ? klen : 32;
    sm3_finish(out, static_cast<int>(take), &ctx, static_cast<uint32_t>(zlen + 4));
    secure_wipe(&ctx, sizeof ctx);
    out += take;
    klen -= take;
    ++ct;
  }
  secure_wipe(&base, sizeof base);
}

int sm2_public_from_private(const unsigned char *d, size_t d_len,
                            unsigned char out[64], uint32_t *out_len) {
  // A scalar of 0 or a multiple of n yields Z = 0, which point_to_affine turns into (0, 0); the
  // check below rejects that result.
  if (d_len != 32) return -1;
  U256 k;
  u256_from_be(&k, d);
  AffinePoint pub;
  point_mul_base(&pub, &k);
  secure_wipe(&k, sizeof k);
  // Only the public point is declassified, so the branch on it below does not depend on secret
  // data.
  ct_declassify(&pub, sizeof pub);  // the public key
  if ((u256_is_zero_mask(&pub.x) & u256_is_zero_mask(&pub.y)) != 0) return -1;
  affine_to_bytes(out, &pub);
  *out_len = 64;
  return 0;
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_make_key(char *private_key,
                                uint32_t *private_key_len,
                                char *public_key,
                                uint32_t *public_key_len) {
  if (!private_key || !private_key_len || !public_key || !public_key_len) {
    return VN_SM2_ERR_FAILED;
  }
  // Both outputs are cleared over the caller's stated lengths before any check, so early returns
  // leave no old contents.
  std::memset(private_key, 0, *private_key_len);
  std::memset(public_key, 0, *public_key_len);
  if (*private_key_len < kPrivateText) return VN_SM2_ERR_TOO_SMALL;
  char seed[kMaxSeed];
  unsigned char d[32];
  // Redraws until d lies in [1, n - 2]; the masks are reduced to one bit, and only that accept bit
  // is declassified.
  for (;;) {
    if (!random_text(sizeof seed, seed)) {
      secure_wipe(seed, sizeof seed);
      return VN_SM2_ERR_FAILED;
    }
    sm2_kdf(reinterpret_cast<const unsigned char *>(seed), sizeof seed, 32, d);
    U256 v;
    u256_from_be(&v, d);
    const bool usable = ct_declassify_bool(
        ((~u256_is_zero_mask(&v) & u256_lt_mask(&v, &kOrderMinus1)) & 1) != 0);
    secure_wipe(&v, sizeof v);
    if (usable) break;
  }
  secure_wipe(seed, sizeof seed);
  int status = deliver_base64(private_key, private_key_len, d, 32, true);
  unsigned char pub[64];
  uint32_t pub_len = 0;
  if (status == 0) status = sm2_public_from_private(d, 32, pub, &pub_len);
  secure_wipe(d, sizeof d);
  if (status != 0) return status;
  return deliver_base64(public_key, public_key_len, pub, 64);
}

int32_t vn_sdkcore_sm2_private_key(const unsigned char *seed,
                                   uint32_t seed_len, char *out,
                                   uint32_t *out_len) {
  // A null seed is allowed only with seed_len 0.
  if (!out || !out_len || (!seed && seed_len > 0)) return VN_SM2_ERR_FAILED;
  if (seed_len > kMaxSeed) return VN_SM2_ERR_TOO_SMALL;
  unsigned char d[32];
  // Unlike make_key, d is used without a range check.
  sm2_kdf(seed, seed_len, 32, d);
  const int status = deliver_base64(out, out_len, d, 32, true);
  secure_wipe(d, sizeof d);
  return status;
}

int32_t vn_sdkcore_sm2_public_key(const unsigned char *seed,
                                  uint32_t seed_len, char *out,
                                  uint32_t *out_len) {
  if (!out || !out_len || (!seed && seed_len > 0)) return VN_SM2_ERR_FAILED;
  if (seed_len > kMaxSeed) return VN_SM2_ERR_TOO_SMALL;
  std::memset(out, 0, *out_len);
  unsigned char d[32];
  sm2_kdf(seed, seed_len, 32, d);
  unsigned char pub[64];
  uint32_t pub_len = 0;
  // d of zero or a multiple of n comes back as -1 from here, with out already cleared.
  const int status = sm2_public_from_private(d, 32, pub, &pub_len);
  secure_wipe(d, sizeof d);
  if (status != 0) return status;
  return deliver_base64(out, out_len, pub, 64);
}

}  // extern "C"
