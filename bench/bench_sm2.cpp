// SM2 speed beside OpenSSL's libcrypto in the same run. OpenSSL signs and
// verifies the 32-byte digest e directly (EVP_PKEY_sign / EVP_PKEY_verify
// on an SM2 key, no Z value), which is the same work as our raw cores; its
// encryption and decryption are EVP_PKEY_encrypt / EVP_PKEY_decrypt (DER
// ciphertext). Ours draws a fresh k from the OS per operation, as OpenSSL
// does. ECDSA P-256 (OpenSSL's hand-tuned code) is measured as the bar.
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "crypto/sm2/sm2_internal.h"
#include "vornaltcore/sm2.h"

using namespace vn::crypto;
using namespace vn::crypto::sm2;

namespace {

// Holds one SM2 and one P-256 key made by OpenSSL, plus the SM2 key's private scalar and public
// point in the raw byte forms our functions take, so both sides sign with the same key.
struct Keys {
  EVP_PKEY *sm2 = nullptr;
  EVP_PKEY *p256 = nullptr;
  unsigned char d[32];
  unsigned char pub[64];
  Keys() {
    sm2 = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    p256 = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    BIGNUM *priv = nullptr;
    EVP_PKEY_get_bn_param(sm2, OSSL_PKEY_PARAM_PRIV_KEY, &priv);
    // BN_bn2binpad writes d big-endian and pads it with leading zeros to exactly 32 bytes.
    BN_bn2binpad(priv, d, 32);
    BN_free(priv);
    unsigned char point[65];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(sm2, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
    // The encoded point is 0x04 followed by x and y; skipping that first byte leaves the 64-byte x
    // || y.
    std::memcpy(pub, point + 1, 64);
  }
};

Keys &keys() {
  // Made on first use and shared by every benchmark, so key generation runs before any timing loop
  // that uses it.
  static Keys k;
  return k;
}

const unsigned char kDigest[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

void rate(benchmark::State &state) {
  // kIsRate divides the iteration count by the elapsed time, giving operations per second.
  state.counters["ops/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

void BM_ours_sign(benchmark::State &state) {
  Keys &k = keys();
  unsigned char sig[64], nonce[32];
  size_t len;
  for (auto _ : state) {
    // A fresh nonce each iteration, so drawing it is part of the measured cost, as it is inside
    // EVP_PKEY_sign.
    random_scalar(nonce);
    benchmark::DoNotOptimize(sm2_sign_raw(kDigest, 32, nonce, 32, k.d, 32, sig, &len));
  }
  rate(state);
}

void BM_ours_verify(benchmark::State &state) {
  Keys &k = keys();
  unsigned char sig[64], nonce[32];
  size_t len;
  random_scalar(nonce);
  // Signed once before the loop, so the loop times verification alone.
  sm2_sign_raw(kDigest, 32, nonce, 32, k.d, 32, sig, &len);
  for (auto _ : state) {
    if (sm2_verify_raw(kDigest, 32, k.pub, 64, sig, 64) != 0) state.SkipWithError("verify");
  }
  rate(state);
}

void BM_ours_encrypt100(benchmark::State &state) {
  Keys &k = keys();
  // 196 bytes hold the 100-byte message and the 96 bytes SM2 adds: a 64-byte point and a 32-byte
  // hash.
  unsigned char msg[100] = {0}, out[196], nonce[32];
  size_t len;
  for (auto _ : state) {
    random_scalar(nonce);
    benchmark::DoNotOptimize(sm2_encrypt_raw_for_testing(msg, 100, nonce, 32, k.pub, 64, out, &len));
  }
  rate(state);
}

void BM_ours_decrypt100(benchmark::State &state) {
  Keys &k = keys();
  unsigned char msg[100] = {0}, ct[196], nonce[32], plain[100];
  size_t len;
  random_scalar(nonce);
  sm2_encrypt_raw_for_testing(msg, 100, nonce, 32, k.pub, 64, ct, &len);
  for (auto _ : state) {
    // The length is the fixed 196 bytes that encryption of 100 bytes produces.
    if (sm2_decrypt_raw(ct, 196, k.d, 32, plain, &len) != 0) state.SkipWithError("decrypt");
  }
  rate(state);
}

// The exports as callers see them, base64 texts included.
void BM_ours_export_sign(benchmark::State &state) {
  char priv[64], pub[128], hash[64], sig[128];
  uint32_t priv_len = sizeof priv, pub_len = sizeof pub;
  vn_sdkcore_sm2_make_key(priv, &priv_len, pub, &pub_len);
  const unsigned char msg[100] = {0};
  for (auto _ : state) {
    // Both lengths are passed by pointer, so they are reset to the full buffer size each
    // iteration.
    uint32_t hash_len = sizeof hash, sig_len = sizeof sig;
    benchmark::DoNotOptimize(
        vn_sdkcore_sm2_sign(msg, 100, priv, priv_len, hash, &hash_len, sig, &sig_len));
  }
  rate(state);
}

void BM_ours_make_key(benchmark::State &state) {
  char priv[64], pub[128];
  for (auto _ : state) {
    uint32_t priv_len = sizeof priv, pub_len = sizeof pub;
    benchmark::DoNotOptimize(vn_sdkcore_sm2_make_key(priv, &priv_len, pub, &pub_len));
  }
  rate(state);
}

void openssl_sign(benchmark::State &state, EVP_PKEY *key) {
  // One context serves every iteration, so setting it up is not timed.
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  unsigned char sig[128];
  for (auto _ : state) {
    // EVP_PKEY_sign sets len to the signature's real length, so it must be reset to the buffer
    // size before each call.
    size_t len = sizeof sig;
    if (EVP_PKEY_sign(ctx, sig, &len, kDigest, 32) != 1) state.SkipWithError("sign");
  }
  EVP_PKEY_CTX_free(ctx);
  rate(state);
}

void openssl_verify(benchmark::State &state, EVP_PKEY *key) {
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(ctx);
  unsigned char sig[128];
  size_t len = sizeof sig;
  // The same context signs once, then is re-initialised for verification; len now holds the
  // signature's real length.
  EVP_PKEY_sign(ctx, sig, &len, kDigest, 32);
  EVP_PKEY_verify_init(ctx);
  for (auto _ : state) {
    if (EVP_PKEY_verify(ctx, sig, len, kDigest, 32) != 1) state.SkipWithError("verify");
  }
  EVP_PKEY_CTX_free(ctx);
  rate(state);
}

void BM_openssl_sm2_sign(benchmark::State &state) { openssl_sign(state, keys().sm2); }
void BM_openssl_sm2_verify(benchmark::State &state) { openssl_verify(state, keys().sm2); }
void BM_openssl_p256_sign(benchmark::State &state) { openssl_sign(state, keys().p256); }
void BM_openssl_p256_verify(benchmark::State &state) { openssl_verify(state, keys().p256); }

void BM_openssl_sm2_encrypt100(benchmark::State &state) {
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(keys().sm2, nullptr);
  EVP_PKEY_encrypt_init(ctx);
  unsigned char msg[100] = {0}, out[512];
  for (auto _ : state) {
    size_t len = sizeof out;
    if (EVP_PKEY_encrypt(ctx, out, &len, msg, 100) != 1) state.SkipWithError("encrypt");
  }
  EVP_PKEY_CTX_free(ctx);
  rate(state);
}

void BM_openssl_sm2_decrypt100(benchmark::State &state) {
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(keys().sm2, nullptr);
  EVP_PKEY_encrypt_init(ctx);
  unsigned char msg[100] = {0}, ct[512], plain[512];
  size_t ct_len = sizeof ct;
  // One ciphertext made before the loop; the context is then re-initialised to decrypt it on each
  // iteration.
  EVP_PKEY_encrypt(ctx, ct, &ct_len, msg, 100);
  EVP_PKEY_decrypt_init(ctx);
  for (auto _ : state) {
    size_t len = sizeof plain;
    if (EVP_PKEY_decrypt(ctx, plain, &len, ct, ct_len) != 1) state.SkipWithError("decrypt");
  }
  EVP_PKEY_CTX_free(ctx);
  rate(state);
}

}  // namespace

// Registered in pairs, ours beside OpenSSL's for each operation, with P-256 after them as the bar.
BENCHMARK(BM_ours_sign);
BENCHMARK(BM_openssl_sm2_sign);
BENCHMARK(BM_openssl_p256_sign);
BENCHMARK(BM_ours_verify);
BENCHMARK(BM_openssl_sm2_verify);
BENCHMARK(BM_openssl_p256_verify);
BENCHMARK(BM_ours_encrypt100);
BENCHMARK(BM_openssl_sm2_encrypt100);
BENCHMARK(BM_ours_decrypt100);
BENCHMARK(BM_openssl_sm2_decrypt100);
BENCHMARK(BM_ours_export_sign);
BENCHMARK(BM_ours_make_key);

BENCHMARK_MAIN();
