// The peer of count_ours: the same operations through OpenSSL's EVP
// interface, N times and nothing else, for counting guest instructions
// under qemu (scripts/arm64-cost.sh). SM2 and P-256 sign and verify a
// 32-byte digest directly (EVP_PKEY_sign / EVP_PKEY_verify, no Z value);
// encryption and decryption are EVP_PKEY_encrypt / EVP_PKEY_decrypt on 100
// bytes; a key pair is EVP_PKEY_keygen on a context set up once; the block operations run over 16 KiB with the key set up each time,
// and the content text is the padded data enciphered, then base64.
//
// Usage: count_openssl OPERATION N
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBulk = 16384;
unsigned char g_in[kBulk], g_out[kBulk * 2 + 64];
unsigned g_sink;

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
const unsigned char kDigest[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                   23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "count_openssl: %s failed\n", what);
  std::exit(1);
}

void cipher(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *c) {
  int len = 0;
  if (EVP_EncryptInit_ex(ctx, c, nullptr, kKey, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
      EVP_EncryptUpdate(ctx, g_out, &len, g_in, kBulk) != 1 || len != kBulk)
    fail("cipher");
}

// Content text: the data padded with 16 zero bytes, enciphered, as base64.
void content(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *c) {
  static unsigned char padded[kBulk + 16], enciphered[kBulk + 16];
  std::memcpy(padded, g_in, kBulk);
  int len = 0;
  if (EVP_EncryptInit_ex(ctx, c, nullptr, kKey, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1 ||
      EVP_EncryptUpdate(ctx, enciphered, &len, padded, kBulk + 16) != 1 || len != kBulk + 16)
    fail("content");
  EVP_EncodeBlock(g_out, enciphered, kBulk + 16);
}

void digest(const EVP_MD *md) {
  unsigned len = 0;
  if (EVP_Digest(g_in, kBulk, g_out, &len, md, nullptr) != 1) fail("digest");
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: count_openssl OPERATION N\n");
    return 2;
  }
  const char *op = argv[1];
  const long n = std::strtol(argv[2], nullptr, 10);
  for (int i = 0; i < kBulk; ++i) g_in[i] = static_cast<unsigned char>(i * 7 + 1);

  // Keys, algorithm objects and the inputs of verify and decrypt are made
  // before the counted loop.
  const bool p256 = std::strncmp(op, "p256-", 5) == 0;
  const bool sm2 = std::strncmp(op, "sm2-", 4) == 0;
  EVP_PKEY *key = nullptr;
  EVP_PKEY_CTX *pctx = nullptr, *gctx = nullptr;
  unsigned char sig[128], ct[512], plain[512];
  const unsigned char msg[100] = {0};
  size_t sig_len = sizeof sig, ct_len = sizeof ct;
  if (p256 || sm2) {
    key = p256 ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
               : EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    pctx = key ? EVP_PKEY_CTX_new(key, nullptr) : nullptr;
    if (!pctx || EVP_PKEY_sign_init(pctx) != 1 ||
        EVP_PKEY_sign(pctx, sig, &sig_len, kDigest, 32) != 1)
      fail("key");
    if (sm2 && (EVP_PKEY_encrypt_init(pctx) != 1 ||
                EVP_PKEY_encrypt(pctx, ct, &ct_len, msg, 100) != 1))
      fail("encrypt");
    // The context is left set up for the operation counted.
    const char *what = op + (p256 ? 5 : 4);
    const int ready = std::strcmp(what, "sign") == 0      ? EVP_PKEY_sign_init(pctx)
                      : std::strcmp(what, "verify") == 0  ? EVP_PKEY_verify_init(pctx)
                      : std::strcmp(what, "decrypt") == 0 ? EVP_PKEY_decrypt_init(pctx)
                                                          : 1;
    if (ready != 1) fail("init");
    gctx = EVP_PKEY_CTX_new_from_name(nullptr, p256 ? "EC" : "SM2", nullptr);
    if (!gctx || EVP_PKEY_keygen_init(gctx) != 1 ||
        (p256 && EVP_PKEY_CTX_set_group_name(gctx, "P-256") != 1))
      fail("keygen");
  }
  EVP_CIPHER_CTX *cctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER *sm4 = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
  EVP_CIPHER *aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
  EVP_MD *sm3 = EVP_MD_fetch(nullptr, "SM3", nullptr);
  EVP_MD *sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!cctx || !sm4 || !aes || !sm3 || !sha256) fail("fetch");
  const int text_len = EVP_EncodeBlock(g_out + kBulk, g_in, kBulk * 3 / 4);
  static unsigned char text[kBulk + 4];
  std::memcpy(text, g_out + kBulk, static_cast<size_t>(text_len));

  for (long i = 0; i < n; ++i) {
    if (std::strcmp(op, "sm2-sign") == 0 || std::strcmp(op, "p256-sign") == 0) {
      size_t len = sizeof sig;
      if (EVP_PKEY_sign(pctx, sig, &len, kDigest, 32) != 1) fail("sign");
    } else if (std::strcmp(op, "sm2-verify") == 0 || std::strcmp(op, "p256-verify") == 0) {
      if (EVP_PKEY_verify(pctx, sig, sig_len, kDigest, 32) != 1) fail("verify");
    } else if (std::strcmp(op, "sm2-keypair") == 0 || std::strcmp(op, "p256-keypair") == 0) {
      EVP_PKEY *fresh = nullptr;
      if (EVP_PKEY_keygen(gctx, &fresh) != 1) fail("key pair");
      EVP_PKEY_free(fresh);
    } else if (std::strcmp(op, "sm2-encrypt") == 0) {
      size_t len = sizeof plain;
      if (EVP_PKEY_encrypt(pctx, plain, &len, msg, 100) != 1) fail("encrypt");
    } else if (std::strcmp(op, "sm2-decrypt") == 0) {
      size_t len = sizeof plain;
      if (EVP_PKEY_decrypt(pctx, plain, &len, ct, ct_len) != 1 || len != 100) fail("decrypt");
    } else if (std::strcmp(op, "sm4-content") == 0) {
      content(cctx, sm4);
    } else if (std::strcmp(op, "sm4-ecb") == 0) {
      cipher(cctx, sm4);
    } else if (std::strcmp(op, "aes-ecb") == 0) {
      cipher(cctx, aes);
    } else if (std::strcmp(op, "sm3") == 0) {
      digest(sm3);
    } else if (std::strcmp(op, "sha256") == 0) {
      digest(sha256);
    } else if (std::strcmp(op, "base64-encode") == 0) {
      EVP_EncodeBlock(g_out, g_in, kBulk);
    } else if (std::strcmp(op, "base64-decode") == 0) {
      if (EVP_DecodeBlock(g_out, text, text_len) < 0) fail("decode");
    } else {
      std::fprintf(stderr, "count_openssl: unknown operation %s\n", op);
      return 2;
    }
    g_sink += g_out[0] + sig[0];
  }
  EVP_MD_free(sha256);
  EVP_MD_free(sm3);
  EVP_CIPHER_free(aes);
  EVP_CIPHER_free(sm4);
  EVP_CIPHER_CTX_free(cctx);
  EVP_PKEY_CTX_free(gctx);
  EVP_PKEY_CTX_free(pctx);
  EVP_PKEY_free(key);
  return g_sink == 0xffffffffu ? 1 : 0;
}
