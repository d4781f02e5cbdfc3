// The SM2 exports: texts, component orders, status codes and capacities,
// and interoperation with OpenSSL's SM2 (signatures of e = SM3(M) without Z,
// ciphertexts in its DER form converted to C1 || C3 || C2).
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "sm2_test_util.h"
#include "vornaltcore/sm2.h"

using namespace sm2test;

namespace {

// Buffers of 64 and 128 bytes are larger than the 44- and 88-character texts, and the returned
// lengths trim each text. A non-zero status is only recorded as a test failure, so the pair is
// still built from whatever lengths came back.
KeyPair make_key() {
  char priv[64], pub[128];
  uint32_t priv_len = sizeof priv, pub_len = sizeof pub;
  EXPECT_EQ(vn_sdkcore_sm2_make_key(priv, &priv_len, pub, &pub_len), 0);
  return {std::string(priv, priv_len), std::string(pub, pub_len)};
}

// The outcome of one sign call: the status, plus the hash and signature texts exactly as the
// export left them.
struct Signed {
  int status;
  std::string hash, sig;
};

// Both areas are prefilled with 'x' so that untouched bytes stay visible. The signature area has
// at least one byte so that data() points at storage even when sig_cap is 0.
Signed sign(const std::string &msg, const std::string &priv, uint32_t sig_cap = 200) {
  std::vector<char> hash(64, 'x'), sig(std::max<uint32_t>(sig_cap, 1), 'x');
  uint32_t hash_len = 64, sig_len = sig_cap;
  const int status = vn_sdkcore_sm2_sign(reinterpret_cast<const unsigned char *>(msg.data()),
                                         static_cast<uint32_t>(msg.size()), priv.data(),
                                         static_cast<uint32_t>(priv.size()), hash.data(),
                                         &hash_len, sig.data(), &sig_len);
  // The hash is always trimmed to hash_len, so tests can check that it arrives even when signing
  // fails. On VN_SM2_ERR_TOO_SMALL the whole sig_cap area is kept instead, which shows what the
  // export wrote into the short area.
  return {status, std::string(hash.data(), hash_len),
          status == VN_SM2_ERR_TOO_SMALL ? std::string(sig.data(), sig_cap)
                                         : std::string(sig.data(), sig_len)};
}

int verify(const std::string &hash, const std::string &pub, const std::string &sig) {
  return vn_sdkcore_sm2_verify(hash.data(), static_cast<uint32_t>(hash.size()), pub.data(),
                               static_cast<uint32_t>(pub.size()), sig.data(),
                               static_cast<uint32_t>(sig.size()));
}

int encrypt(const Bytes &msg, const std::string &pub, uint32_t order, std::string *out,
            uint32_t cap = 0) {
  // The default capacity is never too small. For a 1-byte message it is 4 * 97 + 8 = 396, while
  // the base64 text of the 97-byte ciphertext is only 4 * ceil(97 / 3) = 132 characters.
  if (cap == 0) cap = static_cast<uint32_t>(4 * (msg.size() + 96) + 8);
  std::vector<char> buf(cap, 'x');
  uint32_t len = cap;
  // On any failure the full cap-sized area is captured rather than len, so tests can compare it
  // against zeros.
  const int status = vn_sdkcore_sm2_encrypt(msg.data(), static_cast<uint32_t>(msg.size()),
                                            pub.data(), static_cast<uint32_t>(pub.size()),
                                            buf.data(), &len, order);
  *out = std::string(buf.data(), status == 0 ? len : cap);
  return status;
}

int decrypt(const std::string &ct, const std::string &priv, uint32_t order, Bytes *out,
            uint32_t cap = 0) {
  // The plaintext is shorter than the base64 text it came from, so 4 * ct.size() always leaves
  // room.
  if (cap == 0) cap = static_cast<uint32_t>(4 * ct.size());
  // Filling with 0xAA tells bytes left untouched apart from bytes the export zeroed.
  out->assign(cap, 0xAA);
  uint32_t len = cap;
  const int status = vn_sdkcore_sm2_decrypt(ct.data(), static_cast<uint32_t>(ct.size()),
                                            priv.data(), static_cast<uint32_t>(priv.size()),
                                            out->data(), &len, order);
  // On VN_SM2_ERR_TOO_SMALL the full 0xAA area is kept, to show it was left alone. Otherwise the
  // output is cut to the length reported, and tests then expect it to be all zero after a failure.
  if (status != VN_SM2_ERR_TOO_SMALL) out->resize(len);
  return status;
}

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// d*G by OpenSSL's EC code, as x || y.
Bytes openssl_public(const Bytes &d) {
  EC_GROUP *g = EC_GROUP_new_by_curve_name(NID_sm2);
  EC_POINT *p = EC_POINT_new(g);
  // Exactly 32 bytes of d are read as a big-endian scalar.
  BIGNUM *k = BN_bin2bn(d.data(), 32, nullptr);
  EC_POINT_mul(g, p, k, nullptr, nullptr, nullptr);
  // The uncompressed form is the 0x04 prefix followed by 32-byte x and 32-byte y. The return drops
  // the prefix.
  unsigned char out[65];
  EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, out, sizeof out, nullptr);
  BN_free(k);
  EC_POINT_free(p);
  EC_GROUP_free(g);
  return Bytes(out + 1, out + 65);
}

// kNHex is used as the group order n, and kNMinus1 as n - 1. With d = n - 1, the factor 1 + d used
// by SM2 signing is 0 mod n and has no inverse.
const char *kNHex = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
const char *kNMinus1 = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122";

}  // namespace

// For each seed size from 0 to 384 bytes, the private key must equal SM3(seed || 00 00 00 01), a
// single KDF block with counter 1. The public key must be OpenSSL's d*G. 32 bytes give 44 base64
// characters and 64 bytes give 88.
TEST(Sm2Keys, SeedDerivesOneKeyPair) {
  for (size_t size : {0u, 1u, 17u, 384u}) {
    const std::string seed(size, 'q');
    const auto *s = reinterpret_cast<const unsigned char *>(seed.data());
    // The buffers are larger than needed so the byte after the 44-character private text can be
    // inspected.
    char priv[50], pub[100];
    uint32_t priv_len = sizeof priv, pub_len = sizeof pub;
    ASSERT_EQ(vn_sdkcore_sm2_private_key(s, static_cast<uint32_t>(size), priv, &priv_len), 0);
    ASSERT_EQ(vn_sdkcore_sm2_public_key(s, static_cast<uint32_t>(size), pub, &pub_len), 0);
    ASSERT_EQ(priv_len, 44u);
    ASSERT_EQ(pub_len, 88u);
    EXPECT_EQ(priv[44], 0);  // cleared, no terminator of its own
    Bytes kdf_input = bytes_of(seed);
    for (unsigned char c : {0, 0, 0, 1}) kdf_input.push_back(c);
    const Bytes d = sm3(kdf_input);
    EXPECT_EQ(std::string(priv, 44), b64(d));
    EXPECT_EQ(std::string(pub, 88), b64(openssl_public(d)));
  }
}

// 385 is one byte past the largest seed accepted above. It is refused as too small even with 100
// bytes of room, and both len and the buffer stay as they were.
TEST(Sm2Keys, OversizedSeedAndSmallCapacities) {
  const std::string seed(385, 'q');
  const auto *s = reinterpret_cast<const unsigned char *>(seed.data());
  char out[100];
  std::memset(out, '#', sizeof out);
  uint32_t len = sizeof out;
  EXPECT_EQ(vn_sdkcore_sm2_private_key(s, 385, out, &len), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(vn_sdkcore_sm2_public_key(s, 385, out, &len), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(len, sizeof out);
  EXPECT_EQ(out[0], '#');
  // Capacities of 43 and 87, one under each text, are refused.
  len = 43;
  EXPECT_EQ(vn_sdkcore_sm2_private_key(s, 10, out, &len), VN_SM2_ERR_TOO_SMALL);
  len = 87;
  EXPECT_EQ(vn_sdkcore_sm2_public_key(s, 10, out, &len), VN_SM2_ERR_TOO_SMALL);

  // With only 87 bytes for the public key, the 44-character private key is still delivered,
  // pub_len stays 87 and the public area is zeroed.
  char priv[44], pub[87];
  uint32_t priv_len = sizeof priv, pub_len = sizeof pub;
  EXPECT_EQ(vn_sdkcore_sm2_make_key(priv, &priv_len, pub, &pub_len), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(priv_len, 44u);  // the private key is delivered
  EXPECT_EQ(pub_len, 87u);
  EXPECT_EQ(std::string(pub, 87), std::string(87, '\0'));
}

TEST(Sm2Keys, FreshPairsAreUsableAndDistinct) {
  const KeyPair a = make_key(), b = make_key();
  ASSERT_EQ(a.priv.size(), 44u);
  ASSERT_EQ(a.pub.size(), 88u);
  EXPECT_NE(a.priv, b.priv);
  // The public text decodes to the same x || y that OpenSSL computes from the private scalar.
  EXPECT_EQ(unb64(a.pub), openssl_public(unb64(a.priv)));
}

TEST(Sm2Sign, RoundTripsAndRejectsTampering) {
  const KeyPair key = make_key(), other = make_key();
  // Empty, short and 1000-byte messages are each signed and checked. The hash must be SM3 of the
  // message alone, and verification must pass only with the matching key and hash.
  for (const std::string msg : {std::string(), std::string("abc"), std::string(1000, 'm')}) {
    const Signed s = sign(msg, key.priv);
    ASSERT_EQ(s.status, 0);
    ASSERT_EQ(s.hash.size(), 44u);
    ASSERT_EQ(s.sig.size(), 88u);
    EXPECT_EQ(s.hash, b64(sm3(bytes_of(msg))));
    EXPECT_EQ(verify(s.hash, key.pub, s.sig), 0);
    EXPECT_EQ(verify(s.hash, other.pub, s.sig), VN_SM2_ERR_FAILED);
    EXPECT_EQ(verify(b64(sm3(bytes_of(msg + "x"))), key.pub, s.sig), VN_SM2_ERR_FAILED);
    // Offsets 0 and 31 are the first and last bytes of r; 32 and 63 are those of s.
    for (size_t at : {0u, 31u, 32u, 63u}) {
      Bytes sig = unb64(s.sig);
      sig[at] ^= 0x01;
      EXPECT_EQ(verify(s.hash, key.pub, b64(sig)), VN_SM2_ERR_FAILED) << at;
    }
  }
  // The same message signed twice in the same second gives two signatures.
  EXPECT_NE(sign("same", key.priv).sig, sign("same", key.priv).sig);

  // The standalone hash export must give the same base64 SM3 text that sign returns.
  char hash[44];
  uint32_t hash_len = sizeof hash;
  ASSERT_EQ(vn_sdkcore_sm2_hash(reinterpret_cast<const unsigned char *>("abc"), 3, hash, &hash_len), 0);
  EXPECT_EQ(std::string(hash, hash_len), b64(sm3(bytes_of("abc"))));
}

TEST(Sm2Sign, OutOfRangeValuesAndMalformedTexts) {
  const KeyPair key = make_key();
  const Signed s = sign("message", key.priv);
  const Bytes good = unb64(s.sig);
  const Bytes n = from_hex(kNHex), zero(32, 0);
  // r or s set to 0 or to n lies outside [1, n - 1], and 63- or 65-byte signatures have the wrong
  // length. Every case must fail.
  const struct {
    const char *name;
    Bytes sig;
  } cases[] = {
      {"r = 0", [&] { Bytes b = good; std::copy(zero.begin(), zero.end(), b.begin()); return b; }()},
      {"s = 0", [&] { Bytes b = good; std::copy(zero.begin(), zero.end(), b.begin() + 32); return b; }()},
      {"r = n", [&] { Bytes b = good; std::copy(n.begin(), n.end(), b.begin()); return b; }()},
      {"s = n", [&] { Bytes b = good; std::copy(n.begin(), n.end(), b.begin() + 32); return b; }()},
      {"63 bytes", Bytes(good.begin(), good.end() - 1)},
      {"65 bytes", [&] { Bytes b = good; b.push_back(0); return b; }()},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(verify(s.hash, key.pub, b64(c.sig)), VN_SM2_ERR_FAILED) << c.name;
  }
  const Bytes pub = unb64(key.pub);
  // A public key one byte short and a hash text cut to 40 characters are both rejected.
  EXPECT_EQ(verify(s.hash, b64(Bytes(pub.begin(), pub.end() - 1)), s.sig), VN_SM2_ERR_FAILED);
  EXPECT_EQ(verify(s.hash.substr(0, 40), key.pub, s.sig), VN_SM2_ERR_FAILED);

  // A private key of n - 1 cannot sign; nor can keys of 31 or 33 bytes.
  const Signed bad = sign("message", b64(from_hex(kNMinus1)), 2000);
  // Even when signing fails, the hash is delivered. The signature area becomes the text of 1024
  // zero bytes: 4 * ceil(1024 / 3) = 1368 characters, ending in "==".
  EXPECT_EQ(bad.status, VN_SM2_ERR_FAILED);
  EXPECT_EQ(bad.hash, s.hash);
  EXPECT_EQ(bad.sig, std::string(1366, 'A') + "==");  // text of the all-zero 1024-byte area
  const Bytes d = unb64(key.priv);
  // A 31-byte private key fails.
  EXPECT_EQ(sign("m", b64(Bytes(d.begin(), d.end() - 1)), 2000).status, VN_SM2_ERR_FAILED);
  // The failure text (of the all-zero signature area) does not fit 200.
  EXPECT_EQ(sign("m", b64(Bytes(33, 7)), 200).status, VN_SM2_ERR_TOO_SMALL);
  // With room for the 1368-character failure text, a 33-byte key reports VN_SM2_ERR_FAILED. With
  // 200 it reports VN_SM2_ERR_TOO_SMALL.
  EXPECT_EQ(sign("m", b64(Bytes(33, 7)), 2000).status, VN_SM2_ERR_FAILED);

  // A signature capacity of 87 is too small, the hash still arrives.
  const Signed small = sign("message", key.priv, 87);
  // 87 is one under the 88-character signature text.
  EXPECT_EQ(small.status, VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(small.hash, s.hash);
}

// OpenSSL's SM2 verify of the digest e over a raw r || s, DER-wrapped.
static bool openssl_verifies(EVP_PKEY_CTX *ctx, const Bytes &e, const unsigned char *rs) {
  // r and s, each read as 32 big-endian bytes, are wrapped in a DER ECDSA-Sig. Verification is
  // initialised on every call, so one context serves many checks. e goes in as the 32-byte digest
  // itself, so OpenSSL computes neither Z nor a hash.
  ECDSA_SIG *sig = ECDSA_SIG_new();
  ECDSA_SIG_set0(sig, BN_bin2bn(rs, 32, nullptr), BN_bin2bn(rs + 32, 32, nullptr));
  unsigned char *der = nullptr;
  const int der_len = i2d_ECDSA_SIG(sig, &der);
  const bool ok = EVP_PKEY_verify_init(ctx) == 1 &&
                  EVP_PKEY_verify(ctx, der, static_cast<size_t>(der_len), e.data(), 32) == 1;
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return ok;
}

// OpenSSL's SM2 signature of the digest e, unwrapped to raw r || s (empty
// when OpenSSL fails).
static Bytes openssl_sign_raw(EVP_PKEY_CTX *ctx, const Bytes &e) {
  unsigned char buf[128];
  size_t len = sizeof buf;
  if (EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_sign(ctx, buf, &len, e.data(), 32) != 1) {
    return {};
  }
  // The DER signature is parsed back, and each integer is padded to 32 bytes. A short r or s
  // therefore still yields the fixed 64-byte r || s layout that the exports expect.
  const unsigned char *p = buf;
  ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len));
  Bytes raw(64);
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

TEST(Sm2Sign, InteroperatesWithOpenssl) {
  // OpensslKey supplies one key both as an EVP_PKEY and as base64 texts, so signatures can cross
  // between the two sides.
  OpensslKey key;
  const Signed ours = sign("interop", key.texts.priv);
  ASSERT_EQ(ours.status, 0);
  const Bytes e = unb64(ours.hash), rs = unb64(ours.sig);
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);

  // Ours verified by OpenSSL, OpenSSL's verified by ours.
  EXPECT_TRUE(openssl_verifies(ctx, e, rs.data()));
  const Bytes raw = openssl_sign_raw(ctx, e);
  ASSERT_EQ(raw.size(), 64u);
  EXPECT_EQ(verify(ours.hash, key.texts.pub, b64(raw)), 0);
  EVP_PKEY_CTX_free(ctx);
}

// A digest may be n or larger (SM3 output is any 256-bit value): both sides
// must work with e mod n, in agreement with OpenSSL.
TEST(Sm2Sign, DigestsAtOrAboveTheOrderInteroperate) {
  // Each digest (n, n + 5 and 2^256 - 1) is signed four times with a fresh random k through the
  // raw routine. Each signature is checked by both the raw verifier and OpenSSL, and OpenSSL's own
  // signature of the same digest must pass the export's verify.
  OpensslKey key;
  const Bytes d = unb64(key.texts.priv), pub = unb64(key.texts.pub);
  const char *digests[] = {
      "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123",  // n
      "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54128",
      "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"};
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);
  for (const char *hex : digests) {
    const Bytes e = from_hex(hex);
    for (int round = 0; round < 4; ++round) {
      unsigned char k[32], rs[64];
      ASSERT_TRUE(random_scalar(k));
      // rs_len is written by sm2_sign_raw.
      size_t rs_len = 0;
      ASSERT_EQ(sm2_sign_raw(e.data(), 32, k, 32, d.data(), 32, rs, &rs_len), 0);
      ASSERT_EQ(sm2_verify_raw(e.data(), 32, pub.data(), 64, rs, 64), 0) << hex;
      EXPECT_TRUE(openssl_verifies(ctx, e, rs)) << hex;
      const Bytes raw = openssl_sign_raw(ctx, e);
      ASSERT_EQ(raw.size(), 64u) << hex;
      EXPECT_EQ(verify(b64(e), key.texts.pub, b64(raw)), 0) << hex;
    }
  }
  EVP_PKEY_CTX_free(ctx);
}

// The ciphertext adds 96 bytes to the message: C1 is 64 bytes and C3 is 32. For a 1-byte message,
// 97 bytes give a 132-character text.
TEST(Sm2Encrypt, RoundTripsInBothOrders) {
  const KeyPair key = make_key();
  for (size_t size : {1u, 32u, 33u, 160u, 1000u}) {
    Bytes msg(size);
    for (size_t i = 0; i < size; ++i) msg[i] = static_cast<unsigned char>(i * 7 + 1);
    // Order 0 is C1 || C2 || C3 and order 1 is C1 || C3 || C2, as the later tests with OpenSSL and
    // tampering show.
    for (uint32_t order : {0u, 1u}) {
      std::string ct;
      ASSERT_EQ(encrypt(msg, key.pub, order, &ct), 0);
      EXPECT_EQ(ct.size(), 4 * ((size + 96 + 2) / 3));
      Bytes out;
      ASSERT_EQ(decrypt(ct, key.priv, order, &out), 0) << size << " " << order;
      EXPECT_EQ(out, msg);
      // The other order fails and releases nothing.
      ASSERT_EQ(decrypt(ct, key.priv, 1 - order, &out), VN_SM2_ERR_FAILED);
      EXPECT_EQ(out, Bytes(size, 0));
    }
  }
  // Two encryptions of the same message with the same key must differ.
  std::string a, b;
  ASSERT_EQ(encrypt(bytes_of("same"), key.pub, 1, &a), 0);
  ASSERT_EQ(encrypt(bytes_of("same"), key.pub, 1, &b), 0);
  EXPECT_NE(a, b);
}

TEST(Sm2Encrypt, OneByteMessagesNeverFail) {
  // One key stream byte in 256 is zero; such a k is drawn again.
  const KeyPair key = make_key();
  // At 1/256 per draw, 600 runs expect about 2.3 zero key streams, so the redraw path is very
  // likely exercised.
  for (int i = 0; i < 600; ++i) {
    std::string ct;
    ASSERT_EQ(encrypt(Bytes(1, 'z'), key.pub, 1, &ct), 0) << i;
  }
}

TEST(Sm2Encrypt, CapacitiesAndMalformedInput) {
  const KeyPair key = make_key();
  const Bytes msg(1, 'z');
  std::string ct;
  // An empty message is refused even with room to spare.
  EXPECT_EQ(encrypt(Bytes(), key.pub, 1, &ct, 200), VN_SM2_ERR_FAILED);
  EXPECT_EQ(encrypt(msg, key.pub, 1, &ct, 96), VN_SM2_ERR_FAILED);   // below n + 96
  // 131 is one under the 132-character text, and the area is zeroed rather than left at 'x'.
  EXPECT_EQ(encrypt(msg, key.pub, 1, &ct, 131), VN_SM2_ERR_TOO_SMALL);  // the 132-character text
  EXPECT_EQ(ct, std::string(131, '\0'));
  ASSERT_EQ(encrypt(msg, key.pub, 1, &ct, 132), 0);
  EXPECT_EQ(ct.size(), 132u);
  const Bytes pub = unb64(key.pub);
  // Public keys of 63 bytes, of 65 bytes and of all zeros are each refused.
  EXPECT_EQ(encrypt(msg, b64(Bytes(pub.begin(), pub.end() - 1)), 1, &ct), VN_SM2_ERR_FAILED);
  EXPECT_EQ(encrypt(msg, b64(Bytes(65, 1)), 1, &ct), VN_SM2_ERR_FAILED);
  EXPECT_EQ(encrypt(msg, b64(Bytes(64, 0)), 1, &ct), VN_SM2_ERR_FAILED);  // the point at infinity

  Bytes out;
  ASSERT_EQ(encrypt(msg, key.pub, 1, &ct), 0);
  // A capacity of 1 is enough for the 1-byte plaintext.
  EXPECT_EQ(decrypt(ct, key.priv, 1, &out, 1), 0);
  EXPECT_EQ(decrypt("", key.priv, 1, &out), VN_SM2_ERR_FAILED);
  // 96 bytes of 5 carry no C2 and no valid C1, so decryption fails and the output is zeroed.
  EXPECT_EQ(decrypt(b64(Bytes(96, 5)), key.priv, 1, &out), VN_SM2_ERR_FAILED);
  EXPECT_EQ(out, Bytes(out.size(), 0));
  const Bytes d = unb64(key.priv);
  // Private keys of 31 and 33 bytes are refused.
  EXPECT_EQ(decrypt(ct, b64(Bytes(d.begin(), d.end() - 1)), 1, &out), VN_SM2_ERR_FAILED);
  EXPECT_EQ(decrypt(ct, b64(Bytes(33, 1)), 1, &out), VN_SM2_ERR_FAILED);
  // Too small for the result: untouched.
  std::string long_ct;
  ASSERT_EQ(encrypt(Bytes(50, 'q'), key.pub, 1, &long_ct), 0);
  // A 49-byte capacity for a 50-byte plaintext is refused, and the caller's area keeps its 0xAA
  // fill.
  EXPECT_EQ(decrypt(long_ct, key.priv, 1, &out, 49), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(out, Bytes(49, 0xAA));
}

TEST(Sm2Encrypt, TamperedCiphertextReleasesNothing) {
  const KeyPair key = make_key();
  const Bytes msg = bytes_of("attack at dawn, bring the secret plans");
  std::string ct;
  ASSERT_EQ(encrypt(msg, key.pub, 0, &ct), 0);  // C1 || C2 || C3
  const Bytes raw = unb64(ct);
  const struct {
    const char *name;
    size_t at;
  } cases[] = {{"C1 x", 5}, {"C1 y", 40}, {"C2 first", 64}, {"C2 last", 64 + msg.size() - 1},
               {"C3", raw.size() - 1}};
  for (const auto &c : cases) {
    Bytes bad = raw;
    bad[c.at] ^= 0x01;
    Bytes out;
    EXPECT_EQ(decrypt(b64(bad), key.priv, 0, &out), VN_SM2_ERR_FAILED) << c.name;
    EXPECT_EQ(out, Bytes(out.size(), 0)) << c.name;
  }
}

TEST(Sm2Encrypt, DecryptsOpensslCiphertexts) {
  OpensslKey key;
  // The message is longer than 32 bytes, so the key stream needs more than one SM3 block.
  const Bytes msg = bytes_of("a message encrypted by OpenSSL, longer than one block of SM3");
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);
  ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
  unsigned char der[512];
  size_t der_len = sizeof der;
  ASSERT_EQ(EVP_PKEY_encrypt(ctx, der, &der_len, msg.data(), msg.size()), 1);
  EVP_PKEY_CTX_free(ctx);
  // SEQUENCE { INTEGER x1, INTEGER y1, OCTET STRING C3, OCTET STRING C2 }
  const unsigned char *p = der;
  STACK_OF(ASN1_TYPE) *seq = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der_len));
  ASSERT_NE(seq, nullptr);
  ASSERT_EQ(sk_ASN1_TYPE_num(seq), 4);
  // x1 and y1 are padded to 32 bytes each to rebuild C1. C3 and then C2 are appended after it,
  // which gives the order-1 layout.
  Bytes raw(64);
  for (int i = 0; i < 2; ++i) {
    BIGNUM *v = ASN1_INTEGER_to_BN(sk_ASN1_TYPE_value(seq, i)->value.integer, nullptr);
    BN_bn2binpad(v, raw.data() + 32 * i, 32);
    BN_free(v);
  }
  for (int i = 2; i < 4; ++i) {
    const ASN1_OCTET_STRING *s = sk_ASN1_TYPE_value(seq, i)->value.octet_string;
    const unsigned char *d = ASN1_STRING_get0_data(s);
    raw.insert(raw.end(), d, d + ASN1_STRING_length(s));
  }
  sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
  Bytes out;
  ASSERT_EQ(decrypt(b64(raw), key.texts.priv, 1, &out), 0);  // C1 || C3 || C2
  EXPECT_EQ(out, msg);
}
