// Runs one operation of this library N times and nothing else, for counting
// guest instructions under qemu (scripts/arm64-cost.sh). The SM2 operations
// are the raw cores on a 32-byte digest with a fresh nonce each time, the
// same work count_openssl does through EVP; the block operations run over
// 16 KiB with the key schedule included; the content text is the export
// (padding, SM4-ECB, base64). The key pair is the export: a drawn seed,
// the private key, its public key, both as base64 texts.
//
// The signatures with a user ID are the exports on a 100-byte message
// with the default ID, DER signatures: one-shot (sign_id, verify_id, with
// the key texts) and through signer and verifier objects made beforehand.
//
// Usage: count_ours OPERATION N
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/aes/aes.h"
#include "crypto/encoding.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm3.h"
#include "crypto/sm4/sm4.h"
#include "crypto/testing/cipher_runs_for_testing.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

using namespace vn::crypto;
using namespace vn::crypto::sm2;

namespace {

constexpr size_t kBulk = 16384;
unsigned char g_in[kBulk], g_out[kBulk * 2];
unsigned g_sink;  // keeps results observable

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
const unsigned char kDigest[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                   23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
// A fixed private key; its public key is derived at start-up.
const unsigned char kPrivate[32] = {
    0x39, 0x45, 0x20, 0x8f, 0x7b, 0x21, 0x44, 0xb1, 0x3f, 0x36, 0xe3,
    0x8a, 0xc6, 0xd3, 0x9f, 0x95, 0x88, 0x93, 0x93, 0x69, 0x28, 0x60,
    0xb5, 0x1a, 0x42, 0xfb, 0x81, 0xef, 0x4d, 0xf7, 0xc5, 0xb8};
// The nonce of the signatures the verifications check.
const unsigned char kFixedNonce[32] = {
    0x59, 0x27, 0x6e, 0x27, 0xd5, 0x06, 0x86, 0x1a, 0x16, 0x68, 0x0f,
    0x3a, 0xd9, 0xc0, 0x2d, 0xcc, 0xef, 0x3c, 0xc1, 0xfa, 0x3c, 0xdb,
    0xe4, 0xce, 0x6d, 0x54, 0xb8, 0x0d, 0xea, 0xc1, 0xbc, 0x21};

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "count_ours: %s failed\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: count_ours OPERATION N\n");
    return 2;
  }
  const char *op = argv[1];
  const long n = std::strtol(argv[2], nullptr, 10);
  for (size_t i = 0; i < kBulk; ++i) g_in[i] = static_cast<unsigned char>(i * 7 + 1);

  unsigned char pub[64], sig[64], nonce[32], ct[196], plain[100];
  const unsigned char msg[100] = {0};
  uint32_t pub_len = 0;
  size_t len = 0;
  if (sm2_public_from_private(kPrivate, 32, pub, &pub_len) != 0) fail("key");
  // Inputs of verify and decrypt, made before the counted loop.
  if (sm2_sign_raw(kDigest, 32, kFixedNonce, 32, kPrivate, 32, sig, &len) != 0 ||
      sm2_verify_raw(kDigest, 32, pub, 64, sig, 64) != 0)
    fail("sign");
  if (!random_scalar(nonce)) fail("nonce");
  if (sm2_encrypt_raw_for_testing(msg, 100, nonce, 32, pub, 64, ct, &len) != 0) fail("encrypt");
  // Key texts, objects and a DER signature text for the exports.
  char priv_text[44], pub_text[88], id_sig[96];
  base64_encode_into(kPrivate, 32, reinterpret_cast<unsigned char *>(priv_text));
  base64_encode_into(pub, 64, reinterpret_cast<unsigned char *>(pub_text));
  uint32_t id_sig_len = sizeof id_sig;
  vn_sm2_signer *signer = nullptr;
  vn_sm2_verifier *verifier = nullptr;
  unsigned char z[32], e[32], rs[64];
  if (!sm2_z_value(kDefaultUserId, sizeof kDefaultUserId, pub, z)) fail("Z");
  standard_digest(z, msg, 100, e);
  if (sm2_sign_raw(e, 32, kFixedNonce, 32, kPrivate, 32, rs, &len) != 0 ||
      deliver_signature(rs, VN_SM2_SIGNATURE_DER, id_sig, &id_sig_len) != 0 ||
      vn_sdkcore_sm2_verify_id(msg, 100, nullptr, 0, pub_text, 88, id_sig, id_sig_len,
                               VN_SM2_SIGNATURE_DER) != 0 ||
      vn_sdkcore_sm2_signer_new(priv_text, 44, nullptr, 0, &signer) != 0 ||
      vn_sdkcore_sm2_verifier_new(pub_text, 88, nullptr, 0, &verifier) != 0)
    fail("user-ID set-up");

  for (long i = 0; i < n; ++i) {
    if (std::strcmp(op, "sm2-sign") == 0) {
      if (!random_scalar(nonce) ||
          sm2_sign_raw(kDigest, 32, nonce, 32, kPrivate, 32, sig, &len) != 0)
        fail("sign");
    } else if (std::strcmp(op, "sm2-verify") == 0) {
      if (sm2_verify_raw(kDigest, 32, pub, 64, sig, 64) != 0) fail("verify");
    } else if (std::strcmp(op, "sm2-encrypt") == 0) {
      unsigned char out[196];
      if (!random_scalar(nonce) || sm2_encrypt_raw_for_testing(msg, 100, nonce, 32, pub, 64, out, &len) != 0)
        fail("encrypt");
    } else if (std::strcmp(op, "sm2-decrypt") == 0) {
      if (sm2_decrypt_raw(ct, 196, kPrivate, 32, plain, &len) != 0) fail("decrypt");
    } else if (std::strcmp(op, "sm2-sign-id") == 0) {
      char out[96];
      uint32_t out_len = sizeof out;
      if (vn_sdkcore_sm2_sign_id(msg, 100, nullptr, 0, priv_text, 44, out, &out_len,
                                 VN_SM2_SIGNATURE_DER) != 0)
        fail("sign with an ID");
    } else if (std::strcmp(op, "sm2-verify-id") == 0) {
      if (vn_sdkcore_sm2_verify_id(msg, 100, nullptr, 0, pub_text, 88, id_sig, id_sig_len,
                                   VN_SM2_SIGNATURE_DER) != 0)
        fail("verify with an ID");
    } else if (std::strcmp(op, "sm2-signer") == 0) {
      char out[96];
      uint32_t out_len = sizeof out;
      if (vn_sdkcore_sm2_signer_sign(signer, msg, 100, out, &out_len, VN_SM2_SIGNATURE_DER) != 0)
        fail("signer");
    } else if (std::strcmp(op, "sm2-verifier") == 0) {
      if (vn_sdkcore_sm2_verifier_verify(verifier, msg, 100, id_sig, id_sig_len,
                                         VN_SM2_SIGNATURE_DER) != 0)
        fail("verifier");
    } else if (std::strcmp(op, "sm2-keypair") == 0) {
      char d_text[64], pair_pub[128];
      uint32_t d_len = sizeof d_text, pair_pub_len = sizeof pair_pub;
      if (vn_sdkcore_sm2_make_key(d_text, &d_len, pair_pub, &pair_pub_len) != 0) fail("key pair");
      g_sink += static_cast<unsigned char>(pair_pub[0]);
    } else if (std::strcmp(op, "sm4-content") == 0) {
      uint32_t out_len = sizeof g_out;
      if (vn_sdkcore_encode_sm4key(g_in, kBulk, kKey, 16, g_out, &out_len) != 0) fail("content");
    } else if (std::strcmp(op, "sm4-ecb") == 0) {
      sm4_encrypt_blocks_for_testing(kKey, g_in, g_out, static_cast<int>(kBulk));
    } else if (std::strcmp(op, "sm3") == 0) {
      sm3_digest(g_in, kBulk, g_out, 32);
    } else if (std::strcmp(op, "sha256") == 0) {
      sha256_digest(g_in, kBulk, g_out);
    } else if (std::strcmp(op, "aes-ecb") == 0) {
      AesSchedule s;
      aes128_expand(kKey, &s, false);
      aes128_encrypt(&s, g_in, g_out, kBulk / 16);
    } else if (std::strcmp(op, "base64-encode") == 0) {
      base64_encode_into(g_in, kBulk, g_out);
    } else if (std::strcmp(op, "base64-decode") == 0) {
      // g_in as text: every byte outside the alphabet is skipped, so a
      // real text is made once instead.
      static uint64_t text_len = base64_encode_into(g_in, kBulk * 3 / 4, g_out + kBulk);
      base64_decode_into(g_out + kBulk, text_len, g_out);
    } else {
      std::fprintf(stderr, "count_ours: unknown operation %s\n", op);
      return 2;
    }
    g_sink += g_out[0] + sig[0];
  }
  vn_sdkcore_sm2_signer_free(signer);
  vn_sdkcore_sm2_verifier_free(verifier);
  return g_sink == 0xffffffffu ? 1 : 0;
}
