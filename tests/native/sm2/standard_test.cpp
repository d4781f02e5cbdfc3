// Standard SM2 signatures (e = SM3(Z || M)), DER forms and derived public
// keys, checked against the published example and OpenSSL in both
// directions; peer public keys that are not curve points are refused.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "sm2_test_util.h"
#include "vornaltcore/sm2.h"

using namespace sm2test;

namespace {

// Copies the characters of s as bytes with no terminating zero, so "m" gives one byte.
Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A user ID as the exports take it: `given` false means the default one.
struct Id {
  const char *name;
  // When false, data() and size() hand the export a null pointer and zero, which is how callers
  // ask for the default ID.
  bool given;
  // Read only when given is true, so the "empty" entry (given, no bytes) differs from the default.
  Bytes bytes;
  const unsigned char *data() const { return given ? bytes.data() : nullptr; }
  uint32_t size() const { return given ? static_cast<uint32_t>(bytes.size()) : 0; }
  // The bytes a peer must be told.
  Bytes peer() const { return given ? bytes : bytes_of("1234567812345678"); }
};

// The second entry spells out the bytes peer() sends for the default, and the last stays one byte
// under the 8191-byte limit tested below.
const Id kIds[] = {{"default", false, {}},
                   {"default spelled out", true, bytes_of("1234567812345678")},
                   {"email", true, bytes_of("ALICE123@YAHOO.COM")},
                   {"empty", true, {}},
                   {"binary", true, Bytes{0, 0xff, 0x80, 0x7f}},
                   {"8190 bytes", true, Bytes(8190, 'i')}};

int32_t sign_id(const Bytes &msg, const Id &id, const std::string &priv, uint32_t form,
                std::string *sig, uint32_t cap = 128) {
  // Filled with 'x' so that anything the export writes or clears shows up in the returned text.
  std::vector<char> buf(cap, 'x');
  uint32_t len = cap;
  // On success only the len characters written are kept; on failure the whole buffer is returned,
  // so tests can see the export's zero fill, such as the 128 NUL characters expected after an ID
  // that is too long.
  const int32_t status =
      vn_sdkcore_sm2_sign_id(msg.data(), static_cast<uint32_t>(msg.size()), id.data(), id.size(),
                             priv.data(), static_cast<uint32_t>(priv.size()), buf.data(), &len,
                             form);
  *sig = std::string(buf.data(), status == 0 ? len : cap);
  return status;
}

int32_t verify_id(const Bytes &msg, const Id &id, const std::string &pub, const std::string &sig,
                  uint32_t form) {
  // Keys and signatures are base64 text; the ID goes through Id::data() and Id::size().
  return vn_sdkcore_sm2_verify_id(msg.data(), static_cast<uint32_t>(msg.size()), id.data(),
                                  id.size(), pub.data(), static_cast<uint32_t>(pub.size()),
                                  sig.data(), static_cast<uint32_t>(sig.size()), form);
}

int32_t verify_digest(const Bytes &e, const std::string &pub, const std::string &sig,
                      uint32_t form) {
  // Takes the 32-byte e = SM3(Z || M) directly, so no ID or Z is involved.
  return vn_sdkcore_sm2_verify_digest(e.data(), static_cast<uint32_t>(e.size()), pub.data(),
                                      static_cast<uint32_t>(pub.size()), sig.data(),
                                      static_cast<uint32_t>(sig.size()), form);
}

// OpenSSL's SM3withSM2 with a distinguishing ID, DER signatures.
EVP_MD_CTX *openssl_context(EVP_PKEY *pkey, const Bytes &id, bool sign) {
  EVP_MD_CTX *md = EVP_MD_CTX_new();
  EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new(pkey, nullptr);
  EXPECT_EQ(EVP_PKEY_CTX_set1_id(pctx, id.data(), static_cast<int>(id.size())), 1);
  // The digest context does not take ownership of pctx, which is why free_context frees it
  // separately.
  EVP_MD_CTX_set_pkey_ctx(md, pctx);
  const int ok = sign ? EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, pkey)
                      : EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, pkey);
  EXPECT_EQ(ok, 1);
  return md;
}

void free_context(EVP_MD_CTX *md) {
  // Frees the key context installed by openssl_context, then the digest context; both belong to
  // the caller.
  EVP_PKEY_CTX_free(EVP_MD_CTX_get_pkey_ctx(md));
  EVP_MD_CTX_free(md);
}

Bytes openssl_sign(EVP_PKEY *pkey, const Bytes &id, const Bytes &msg) {
  EVP_MD_CTX *md = openssl_context(pkey, id, true);
  // An SM2 DER signature is at most 72 bytes (2 for the SEQUENCE plus 2 × 35 for 33-byte
  // INTEGERs), so 80 is enough; len returns the real size.
  Bytes der(80);
  size_t len = der.size();
  EXPECT_EQ(EVP_DigestSign(md, der.data(), &len, msg.data(), msg.size()), 1);
  free_context(md);
  der.resize(len);
  return der;
}

bool openssl_verify(EVP_PKEY *pkey, const Bytes &id, const Bytes &msg, const Bytes &der) {
  EVP_MD_CTX *md = openssl_context(pkey, id, false);
  const int ok = EVP_DigestVerify(md, der.data(), der.size(), msg.data(), msg.size());
  free_context(md);
  return ok == 1;
}

// r || s of a DER signature, and the DER of r || s, both by OpenSSL.
Bytes raw_of(const Bytes &der) {
  const unsigned char *p = der.data();
  ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  // Unparseable DER yields an empty vector, which callers catch by checking for 64 bytes.
  if (sig == nullptr) return {};
  Bytes rs(64);
  // Left-pads each value to 32 bytes: r below 2^248 comes out starting with a 00 byte.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), rs.data(), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), rs.data() + 32, 32);
  ECDSA_SIG_free(sig);
  return rs;
}

Bytes der_of(const Bytes &rs) {
  ECDSA_SIG *sig = ECDSA_SIG_new();
  // set0 hands both BIGNUMs to sig, so ECDSA_SIG_free releases them too.
  ECDSA_SIG_set0(sig, BN_bin2bn(rs.data(), 32, nullptr), BN_bin2bn(rs.data() + 32, 32, nullptr));
  unsigned char *der = nullptr;
  const int len = i2d_ECDSA_SIG(sig, &der);
  Bytes out(der, der + len);
  OPENSSL_free(der);
  ECDSA_SIG_free(sig);
  return out;
}

// The published example: d, its public key, and (r, s) over
// "message digest" with the default ID.
const char *kExampleD = "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";
const char *kExamplePub =
    "09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020"
    "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13";
const char *kExampleE = "F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640";
const char *kExampleRS =
    "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
    "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA";

}  // namespace

TEST(Sm2Standard, PublishedExampleVerifiesWithTheDefaultId) {
  // Keys and signatures cross the exports as base64 of raw bytes; the public key is the 64 bytes x
  // || y.
  const std::string pub = b64(from_hex(kExamplePub));
  const Bytes msg = bytes_of("message digest");
  const Id dflt = kIds[0];
  // The same (r, s) is accepted raw and as DER, but only with the default ID: the email ID changes
  // Z and therefore e.
  EXPECT_EQ(verify_id(msg, dflt, pub, b64(from_hex(kExampleRS)), VN_SM2_SIGNATURE_RAW), VN_SM2_OK);
  EXPECT_EQ(verify_id(msg, dflt, pub, b64(der_of(from_hex(kExampleRS))), VN_SM2_SIGNATURE_DER), VN_SM2_OK);
  EXPECT_EQ(verify_id(msg, kIds[2], pub, b64(from_hex(kExampleRS)), VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
  // Z from its own export: e = SM3(Z || M) is the example's e.
  unsigned char z[40];
  // The buffer holds 40 bytes but Z is an SM3 digest, so the export must report 32.
  uint32_t z_len = sizeof z;
  // A null ID with length zero selects the default ID.
  ASSERT_EQ(vn_sdkcore_sm2_z_value(nullptr, 0, pub.data(), static_cast<uint32_t>(pub.size()), z,
                                   &z_len),
            VN_SM2_OK);
  ASSERT_EQ(z_len, 32u);
  // Builds Z || M by hand, so e is checked apart from the signing path.
  Bytes zm(z, z + 32);
  zm.insert(zm.end(), msg.begin(), msg.end());
  EXPECT_EQ(to_hex(sm3(zm)), kExampleE);
  EXPECT_EQ(verify_digest(from_hex(kExampleE), pub, b64(from_hex(kExampleRS)),
                          VN_SM2_SIGNATURE_RAW),
            VN_SM2_OK);
  // The public key of the example's private key.
  char out[100];
  uint32_t out_len = sizeof out;
  const std::string d = b64(from_hex(kExampleD));
  // 44 is the base64 length of a 32-byte d: 11 groups of 4 characters.
  ASSERT_EQ(vn_sdkcore_sm2_public_key_from_private(d.data(), 44, out, &out_len), VN_SM2_OK);
  EXPECT_EQ(std::string(out, out_len), pub);
}

TEST(Sm2Standard, SignaturesCrossWithOpensslBothWaysForEveryId) {
  OpensslKey key;
  const Bytes msg = bytes_of("pay 100 to the order of the bearer");
  for (const Id &id : kIds) {
    SCOPED_TRACE(id.name);
    // An ID of no bytes set through this API is not the one OpenSSL's
    // command line signs with (-sigopt distid: with nothing after it); the
    // command-line tests cross the empty ID with OpenSSL.
    if (id.given && id.bytes.empty()) continue;
    // Ours, in both forms, verified by OpenSSL.
    std::string der_text, raw_text;
    ASSERT_EQ(sign_id(msg, id, key.texts.priv, VN_SM2_SIGNATURE_DER, &der_text), VN_SM2_OK);
    ASSERT_EQ(sign_id(msg, id, key.texts.priv, VN_SM2_SIGNATURE_RAW, &raw_text), VN_SM2_OK);
    // 64 raw bytes encode as 88 base64 characters (22 groups of 4).
    EXPECT_EQ(raw_text.size(), 88u);
    // peer() turns the default ID into the explicit bytes OpenSSL must be given.
    EXPECT_TRUE(openssl_verify(key.pkey, id.peer(), msg, unb64(der_text)));
    // OpenSSL reads a raw signature only after der_of wraps it.
    EXPECT_TRUE(openssl_verify(key.pkey, id.peer(), msg, der_of(unb64(raw_text))));
    // A different ID changes Z, so OpenSSL must reject our signature.
    EXPECT_FALSE(openssl_verify(key.pkey, bytes_of("someone else"), msg, unb64(der_text)));
    // OpenSSL's, verified by ours in both forms.
    const Bytes theirs = openssl_sign(key.pkey, id.peer(), msg);
    EXPECT_EQ(verify_id(msg, id, key.texts.pub, b64(theirs), VN_SM2_SIGNATURE_DER), VN_SM2_OK);
    // raw_of turns OpenSSL's DER into the 64 bytes r || s before base64.
    EXPECT_EQ(verify_id(msg, id, key.texts.pub, b64(raw_of(theirs)), VN_SM2_SIGNATURE_RAW), VN_SM2_OK);
    // The wrong form, message or ID fails.
    EXPECT_EQ(verify_id(msg, id, key.texts.pub, b64(theirs), VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
    EXPECT_EQ(verify_id(bytes_of("pay 900"), id, key.texts.pub, b64(theirs), VN_SM2_SIGNATURE_DER),
              VN_SM2_ERR_FAILED);
    const Id other{"other", true, bytes_of("someone else")};
    EXPECT_EQ(verify_id(msg, other, key.texts.pub, b64(theirs), VN_SM2_SIGNATURE_DER), VN_SM2_ERR_FAILED);
  }
}

TEST(Sm2Standard, IdLengthLimitAndArguments) {
  // Keeps only the key texts; the OpenSSL key object ends with the lambda.
  const KeyPair key = [] {
    OpensslKey k;
    return k.texts;
  }();
  const Bytes msg = bytes_of("m");
  // 8191 bytes is 65528 bits, the longest ID ENTL can state; one more byte
  // does not fit.
  const Id longest{"8191", true, Bytes(8191, 'x')};
  const Id too_long{"8192", true, Bytes(8192, 'x')};
  std::string sig;
  ASSERT_EQ(sign_id(msg, longest, key.priv, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_OK);
  EXPECT_EQ(verify_id(msg, longest, key.pub, sig, VN_SM2_SIGNATURE_RAW), VN_SM2_OK);
  EXPECT_EQ(sign_id(msg, too_long, key.priv, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_ERR_ID_TOO_LONG);
  // The failed sign zero-fills all 128 characters of the buffer, replacing the 'x' fill.
  EXPECT_EQ(sig, std::string(128, '\0'));
  EXPECT_EQ(verify_id(msg, too_long, key.pub, sig, VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_ID_TOO_LONG);
  unsigned char z[32];
  uint32_t z_len = sizeof z;
  // The Z export applies the same limit; 88 is the base64 length of the 64-byte public key.
  EXPECT_EQ(vn_sdkcore_sm2_z_value(too_long.data(), too_long.size(), key.pub.data(), 88, z, &z_len),
            VN_SM2_ERR_ID_TOO_LONG);
  // Z is 32 bytes, so a capacity of 31 is one short.
  z_len = 31;
  EXPECT_EQ(vn_sdkcore_sm2_z_value(nullptr, 0, key.pub.data(), 88, z, &z_len), VN_SM2_ERR_TOO_SMALL);

  // A null ID with a length, an unknown form, a small capacity, a bad key.
  const Id null_with_length{"null", true, {}};
  EXPECT_EQ(vn_sdkcore_sm2_sign_id(msg.data(), 1, nullptr, 3, key.priv.data(), 44, sig.data(),
                                   nullptr, 0),
            VN_SM2_ERR_FAILED);
  // Form 2 is neither RAW nor DER and is refused.
  EXPECT_EQ(sign_id(msg, kIds[0], key.priv, 2, &sig), VN_SM2_ERR_FAILED);
  // A raw signature needs 88 characters, so 87 is one short and the buffer comes back all NUL.
  EXPECT_EQ(sign_id(msg, kIds[0], key.priv, VN_SM2_SIGNATURE_RAW, &sig, 87), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(sig, std::string(87, '\0'));
  EXPECT_EQ(sign_id(msg, kIds[0], key.pub, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_ERR_FAILED);
  // d = n is out of range and refused.
  EXPECT_EQ(sign_id(msg, kIds[0], b64(from_hex(kN)), VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_ERR_FAILED);
  ASSERT_EQ(sign_id(msg, kIds[0], key.priv, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_OK);
  EXPECT_EQ(verify_id(msg, kIds[0], key.pub, sig, 2), VN_SM2_ERR_FAILED);
  // A message of no bytes is a message.
  ASSERT_EQ(sign_id(Bytes(), kIds[0], key.priv, VN_SM2_SIGNATURE_DER, &sig), VN_SM2_OK);
  EXPECT_EQ(verify_id(Bytes(), kIds[0], key.pub, sig, VN_SM2_SIGNATURE_DER), VN_SM2_OK);
  // e must be 32 bytes; passing 31 of them fails.
  EXPECT_EQ(vn_sdkcore_sm2_verify_digest(from_hex(kExampleE).data(), 31, key.pub.data(), 88,
                                         sig.data(), static_cast<uint32_t>(sig.size()),
                                         VN_SM2_SIGNATURE_DER),
            VN_SM2_ERR_FAILED);
}

// r and s are 256-bit values: one in two has its high bit set (a 00 byte in
// front), one in 256 is below 2^248 (a shorter INTEGER). Our DER must be
// byte for byte OpenSSL's, and OpenSSL must verify every shape.
TEST(Sm2Standard, DerSignaturesWithHighBitAndShortIntegers) {
  OpensslKey key;
  const Bytes e = sm3(bytes_of("digest to sign"));
  // A plain verify context checks a DER signature against the 32-byte e itself, with no ID or Z.
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);
  ASSERT_EQ(EVP_PKEY_verify_init(ctx), 1);
  bool high_bit = false, short_value = false;
  // A short value needs r or s to start with a zero byte, about 2 in 256 per signature, so both
  // shapes usually appear within a few hundred tries; 4000 bounds the loop.
  for (int i = 0; i < 4000 && !(high_bit && short_value); ++i) {
    char text[100];
    uint32_t len = sizeof text;
    ASSERT_EQ(vn_sdkcore_sm2_sign_digest(e.data(), 32, key.texts.priv.data(), 44, text, &len,
                                         VN_SM2_SIGNATURE_DER),
              VN_SM2_OK);
    const Bytes der = unb64(std::string(text, len));
    const Bytes rs = raw_of(der);
    ASSERT_EQ(rs.size(), 64u);
    // Every signature, whatever its shape, must match byte for byte what OpenSSL encodes from the
    // same r and s.
    ASSERT_EQ(der, der_of(rs));
    const bool has_high = (rs[0] & 0x80) || (rs[32] & 0x80);
    // Because raw_of left-pads, a zero first byte means that INTEGER was shorter than 32 bytes.
    const bool has_short = rs[0] == 0 || rs[32] == 0;
    // Both verifiers run only the first time each shape appears, which keeps the loop cheap.
    if ((has_high && !high_bit) || (has_short && !short_value)) {
      EXPECT_EQ(EVP_PKEY_verify(ctx, der.data(), der.size(), e.data(), e.size()), 1);
      EXPECT_EQ(verify_digest(e, key.texts.pub, b64(der), VN_SM2_SIGNATURE_DER), VN_SM2_OK);
    }
    high_bit |= has_high;
    short_value |= has_short;
  }
  EVP_PKEY_CTX_free(ctx);
  EXPECT_TRUE(high_bit && short_value);
}

TEST(Sm2Standard, DerSignatureReaderIsStrict) {
  OpensslKey key;
  const Bytes e = sm3(bytes_of("strict"));
  // A signature whose r and s both need no 00 byte, so that every variant
  // below can be written from the same two 32-byte values.
  Bytes rs;
  // About one signature in four ((127/256)^2) has suitable top bytes in both halves, so this loop
  // ends quickly.
  for (;;) {
    char text[100];
    uint32_t len = sizeof text;
    ASSERT_EQ(vn_sdkcore_sm2_sign_digest(e.data(), 32, key.texts.priv.data(), 44, text, &len,
                                         VN_SM2_SIGNATURE_RAW),
              VN_SM2_OK);
    rs = unb64(std::string(text, len));
    // Top bytes in 1..0x7f make each INTEGER exactly 32 content bytes with no 00 in front.
    if (rs[0] > 0 && rs[0] < 0x80 && rs[32] > 0 && rs[32] < 0x80) break;
  }
  const Bytes r(rs.begin(), rs.begin() + 32), s(rs.begin() + 32, rs.end());
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The SEQUENCE length 68 = 2 + 32 + 2 + 32; matching der_of pins down the canonical layout.
  const Bytes good = cat({{0x30, 68, 0x02, 32}, r, {0x02, 32}, s});
  ASSERT_EQ(good, der_of(rs));
  EXPECT_EQ(verify_digest(e, key.texts.pub, b64(good), VN_SM2_SIGNATURE_DER), VN_SM2_OK);
  Bytes negative_r = r;
  // Setting the high bit makes r a negative INTEGER of the same length.
  negative_r[0] |= 0x80;
  const struct {
    const char *name;
    Bytes der;
  } bad[] = {
      {"00 in front of a value without the high bit", cat({{0x30, 69, 0x02, 33, 0}, r, {0x02, 32}, s})},
      {"negative INTEGER", cat({{0x30, 68, 0x02, 32}, negative_r, {0x02, 32}, s})},
      {"long form for a short length", cat({{0x30, 0x81, 68, 0x02, 32}, r, {0x02, 32}, s})},
      {"trailing byte", cat({good, {0}})},
      {"third INTEGER", cat({{0x30, 71, 0x02, 32}, r, {0x02, 32}, s, {0x02, 1, 1}})},
      {"value over 256 bits", cat({{0x30, 69, 0x02, 33, 1}, r, {0x02, 32}, s})},
      {"empty INTEGER", cat({{0x30, 36, 0x02, 0, 0x02, 32}, s})},
      {"cut short", Bytes(good.begin(), good.end() - 1)},
      {"OCTET STRING for INTEGER", cat({{0x30, 68, 0x04, 32}, r, {0x02, 32}, s})},
  };
  // Each variant is only a byte or two away from good, yet every one must fail.
  for (const auto &c : bad) {
    EXPECT_EQ(verify_digest(e, key.texts.pub, b64(c.der), VN_SM2_SIGNATURE_DER), VN_SM2_ERR_FAILED) << c.name;
  }
}

TEST(Sm2Standard, PublicKeyFromPrivateMatchesOpenssl) {
  OpensslKey key;
  const Bytes n_minus_1 = [] {
    Bytes v = from_hex(kN);
    // Lowers the final byte by one to give n - 1, the largest d in range.
    v[31] -= 1;
    return v;
  }();
  // An empty pub means that only the status is checked for that case.
  const struct {
    const char *name;
    std::string priv;
    int status;
    std::string pub;
  } cases[] = {
      {"OpenSSL key", key.texts.priv, VN_SM2_OK, key.texts.pub},
      {"d = 1", b64(from_hex(std::string(63, '0') + "1")), VN_SM2_OK,
       b64(from_hex(std::string(kGx) + kGy))},
      {"d = n - 1 (-G)", b64(n_minus_1), VN_SM2_OK, ""},
      {"d = 0", b64(Bytes(32, 0)), VN_SM2_ERR_FAILED, ""},
      {"d = n", b64(from_hex(kN)), VN_SM2_ERR_FAILED, ""},
      {"31 bytes", b64(Bytes(31, 1)), VN_SM2_ERR_FAILED, ""},
      {"a public key", key.texts.pub, VN_SM2_ERR_FAILED, ""},
  };
  for (const auto &c : cases) {
    char out[100];
    uint32_t len = sizeof out;
    EXPECT_EQ(vn_sdkcore_sm2_public_key_from_private(c.priv.data(),
                                                     static_cast<uint32_t>(c.priv.size()), out,
                                                     &len),
              c.status)
        << c.name;
    // Success cases with an expected key compare the whole text; n - 1 is checked separately
    // below.
    if (c.status == 0 && !c.pub.empty()) EXPECT_EQ(std::string(out, len), c.pub) << c.name;
  }
  // -G: the same x as G, y = p - Gy.
  char out[100];
  uint32_t len = sizeof out;
  // -G is (Gx, p - Gy), so only the first 64 hex digits, x, are compared with Gx.
  ASSERT_EQ(vn_sdkcore_sm2_public_key_from_private(b64(n_minus_1).data(), 44, out, &len), VN_SM2_OK);
  EXPECT_EQ(to_hex(unb64(std::string(out, len))).substr(0, 64), kGx);
  // The key text is 88 characters; 87 is one short, and the output is zero-filled.
  len = 87;
  EXPECT_EQ(vn_sdkcore_sm2_public_key_from_private(key.texts.priv.data(), 44, out, &len), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(std::string(out, 87), std::string(87, '\0'));
}

namespace {

// Keys that are not points of the curve. (p + t, y) names the curve point
// (t, y) once reduced: accepted, it would pass every later check.
std::vector<std::pair<std::string, Bytes>> bad_public_keys() {
  std::vector<std::pair<std::string, Bytes>> keys;
  keys.push_back({"(5, 0)", from_hex(std::string(63, '0') + "5" + std::string(64, '0'))});
  keys.push_back({"the point at infinity (0, 0)", Bytes(64, 0)});
  // Both coordinates are 2^256 - 1, which is not below p.
  keys.push_back({"both coordinates all ones", Bytes(64, 0xff)});
  BN_CTX *bn = BN_CTX_new();
  BIGNUM *p = BN_new(), *b = BN_new(), *rhs = BN_new(), *y = BN_new(), *t = BN_new(),
         *x = BN_new();
  BN_hex2bn(&p, kP);
  BN_hex2bn(&b, kB);
  // Tries t = 0, 1, 2, ... and keeps only the first t whose right-hand side has a square root, so
  // one x = p + t key is added.
  for (unsigned long v = 0; v < 100; ++v) {
    // rhs = t^3 - 3t + b mod p; a square root gives a point (t, y).
    BN_set_word(t, v);
    BN_mod_sqr(rhs, t, p, bn);
    // t^2 - 3 is multiplied by t next, giving t^3 - 3t, the a = -3 term of y^2 = x^3 + ax + b.
    BN_sub_word(rhs, 3);
    BN_mod_mul(rhs, rhs, t, p, bn);
    BN_mod_add(rhs, rhs, b, p, bn);
    // No square root means t is not the x of any point, so the next t is tried.
    if (BN_mod_sqrt(y, rhs, p, bn) == nullptr) continue;
    // x = t + p is left unreduced; reduced mod p it is t, so (x, y) stands for the valid point (t,
    // y).
    BN_add(x, t, p);
    Bytes key(64);
    BN_bn2binpad(x, key.data(), 32);
    BN_bn2binpad(y, key.data() + 32, 32);
    keys.push_back({"x = p + " + std::to_string(v), key});
    break;
  }
  BN_free(p), BN_free(b), BN_free(rhs), BN_free(y), BN_free(t), BN_free(x);
  BN_CTX_free(bn);
  // Three fixed keys plus the one the search found.
  EXPECT_EQ(keys.size(), 4u) << "no x = p + t key found";
  return keys;
}

}  // namespace

TEST(Sm2Standard, PublicKeysOffTheCurveAreRefusedEverywhere) {
  OpensslKey key;
  const Bytes msg = bytes_of("m");
  std::string sig;
  // A valid signature from a real key, so the public key is the only thing that can make
  // verification fail.
  ASSERT_EQ(sign_id(msg, kIds[0], key.texts.priv, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_OK);
  const Bytes e = sm3(msg);
  for (const auto &[name, raw] : bad_public_keys()) {
    SCOPED_TRACE(name);
    const std::string pub = b64(raw);
    // Encryption: with (5, 0) one try in twenty once succeeded; each try
    // must fail.
    for (int i = 0; i < 40; ++i) {
      char ct[300];
      uint32_t len = sizeof ct;
      ASSERT_EQ(vn_sdkcore_sm2_encrypt(msg.data(), 1, pub.data(), 88, ct, &len, 1), VN_SM2_ERR_FAILED);
    }
    EXPECT_EQ(verify_id(msg, kIds[0], pub, sig, VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
    EXPECT_EQ(verify_digest(e, pub, sig, VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
    // This export takes e as 44 base64 characters and the 88-character raw signature, with no form
    // argument.
    EXPECT_EQ(vn_sdkcore_sm2_verify(b64(e).data(), 44, pub.data(), 88, sig.data(), 88), VN_SM2_ERR_FAILED);
    unsigned char z[32];
    uint32_t z_len = sizeof z;
    // Computing Z also requires the key to be a curve point.
    EXPECT_EQ(vn_sdkcore_sm2_z_value(nullptr, 0, pub.data(), 88, z, &z_len), VN_SM2_ERR_FAILED);
  }
}

namespace {

int32_t to_der(const std::string &ct, uint32_t order, std::string *out, uint32_t cap = 0) {
  // The default capacity is 2 × input + 64 characters.
  if (cap == 0) cap = static_cast<uint32_t>(2 * ct.size() + 64);
  std::vector<char> buf(cap, 'x');
  uint32_t len = cap;
  const int32_t status = vn_sdkcore_sm2_ciphertext_to_der(
      ct.data(), static_cast<uint32_t>(ct.size()), buf.data(), &len, order);
  *out = std::string(buf.data(), status == 0 ? len : cap);
  return status;
}

int32_t from_der(const std::string &der, uint32_t order, std::string *out, uint32_t cap = 0) {
  if (cap == 0) cap = static_cast<uint32_t>(2 * der.size() + 200);
  std::vector<char> buf(cap, 'x');
  uint32_t len = cap;
  const int32_t status = vn_sdkcore_sm2_ciphertext_from_der(
      der.data(), static_cast<uint32_t>(der.size()), buf.data(), &len, order);
  *out = std::string(buf.data(), status == 0 ? len : cap);
  return status;
}

Bytes decrypt_text(const std::string &ct, const std::string &priv, uint32_t order) {
  // Plaintext is always shorter than its base64 ciphertext, so ct.size() bytes are enough.
  Bytes out(ct.size());
  uint32_t len = static_cast<uint32_t>(out.size());
  if (vn_sdkcore_sm2_decrypt(ct.data(), static_cast<uint32_t>(ct.size()), priv.data(),
                             static_cast<uint32_t>(priv.size()), out.data(), &len, order) != 0) {
    // Any failed status yields an empty vector.
    return {};
  }
  out.resize(len);
  return out;
}

}  // namespace

TEST(Sm2Standard, DerCiphertextsCrossWithOpensslInBothOrders) {
  OpensslKey key;
  for (size_t size : {1u, 100u, 200u}) {  // 200: a two-byte DER length for C2
    Bytes msg(size);
    // Distinct bytes, (i × 13 + 5) mod 256; at 200 bytes the C2 length exceeds 127 and takes the
    // form 0x81 0xC8.
    for (size_t i = 0; i < size; ++i) msg[i] = static_cast<unsigned char>(i * 13 + 5);
    // to_der and from_der must be given the same order the ciphertext was made with.
    for (uint32_t order : {0u, 1u}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, order " + std::to_string(order));
      // Ours to DER, decrypted by OpenSSL; the DER is OpenSSL's own encoding.
      std::string ct, der;
      char buf[1000];
      uint32_t len = sizeof buf;
      ASSERT_EQ(vn_sdkcore_sm2_encrypt(msg.data(), static_cast<uint32_t>(size),
                                       key.texts.pub.data(), 88, buf, &len, order),
                VN_SM2_OK);
      ct.assign(buf, len);
      ASSERT_EQ(to_der(ct, order, &der), VN_SM2_OK);
      const Bytes der_bytes = unb64(der);
      const unsigned char *p = der_bytes.data();
      // Parsing as a generic SEQUENCE and re-encoding must give back identical bytes, so the DER
      // is OpenSSL's canonical encoding.
      STACK_OF(ASN1_TYPE) *seq =
          d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(der_bytes.size()));
      ASSERT_NE(seq, nullptr);
      unsigned char *again = nullptr;
      const int again_len = i2d_ASN1_SEQUENCE_ANY(seq, &again);
      EXPECT_EQ(Bytes(again, again + again_len), der_bytes);
      OPENSSL_free(again);
      sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
      // One context serves decryption and then encryption, and is freed after both.
      EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key.pkey, nullptr);
      ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
      Bytes plain(size + 16);
      size_t plain_len = plain.size();
      ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &plain_len, der_bytes.data(), der_bytes.size()),
                1);
      plain.resize(plain_len);
      EXPECT_EQ(plain, msg);
      // OpenSSL's DER to ours, decrypted here.
      ASSERT_EQ(EVP_PKEY_encrypt_init(ctx), 1);
      Bytes theirs(size + 200);
      size_t theirs_len = theirs.size();
      ASSERT_EQ(EVP_PKEY_encrypt(ctx, theirs.data(), &theirs_len, msg.data(), msg.size()), 1);
      theirs.resize(theirs_len);
      EVP_PKEY_CTX_free(ctx);
      std::string back;
      ASSERT_EQ(from_der(b64(theirs), order, &back), VN_SM2_OK);
      EXPECT_EQ(decrypt_text(back, key.texts.priv, order), msg);
      // And our own DER back to the very text it came from.
      ASSERT_EQ(from_der(der, order, &back), VN_SM2_OK);
      // Raw to DER and back returns the identical text.
      EXPECT_EQ(back, ct);
    }
  }
}

TEST(Sm2Standard, DerCiphertextFormsAndLimits) {
  // C1 with short coordinates, C3, and an empty C2: 96 bytes convert (the
  // form only; decryption refuses them later).
  Bytes raw(96, 0);
  raw[31] = 1;             // x = 1
  raw[32] = 0x80;          // y with the high bit
  // C3 holds the values 64..95, so any misplaced byte would show.
  for (int i = 64; i < 96; ++i) raw[i] = static_cast<unsigned char>(i);
  std::string der, back;
  ASSERT_EQ(to_der(b64(raw), 1, &der), VN_SM2_OK);
  // Order 1 lists x, y, C3, C2. The length 74 = 3 (x = 1 as 02 01 01) + 35 (y with 00 in front) +
  // 34 (C3) + 2 (empty C2).
  Bytes want = {0x30, 74, 0x02, 1, 1, 0x02, 33, 0};
  want.insert(want.end(), raw.begin() + 32, raw.begin() + 64);
  want.insert(want.end(), {0x04, 32});
  want.insert(want.end(), raw.begin() + 64, raw.end());
  want.insert(want.end(), {0x04, 0});
  EXPECT_EQ(unb64(der), want);
  ASSERT_EQ(from_der(der, 1, &back), VN_SM2_OK);
  // Converting back restores all 96 bytes, including x's 31 leading zeros.
  EXPECT_EQ(unb64(back), raw);

  // 95 bytes is one short of the 96-byte minimum.
  EXPECT_EQ(to_der(b64(Bytes(95, 1)), 1, &der), VN_SM2_ERR_FAILED);
  std::string small;
  // A capacity one character short of the base64 DER gives TOO_SMALL and an all-NUL buffer.
  EXPECT_EQ(to_der(b64(raw), 1, &small, static_cast<uint32_t>(b64(want).size() - 1)), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(small, std::string(b64(want).size() - 1, '\0'));
  // 96 raw bytes are 128 base64 characters, so 127 is one short.
  EXPECT_EQ(from_der(b64(want), 1, &small, 127), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(small, std::string(127, '\0'));

  // Offsets into want: 1 is the SEQUENCE length, 2 the tag of x, and 41 the length of C3, which
  // follows 02 01 01, 02 21 00, the 32 bytes of y, and tag 04 at 40.
  const struct {
    const char *name;
    size_t at;
    unsigned char value;
  } damaged[] = {{"C3 of 31 bytes", 41, 31},  // the OCTET STRING length of C3
                 {"SEQUENCE longer than the data", 1, 75},
                 {"x as OCTET STRING", 2, 0x04}};
  // Confirms the offset arithmetic: byte 40 is C3's tag, so 41 is its length.
  ASSERT_EQ(want[40], 0x04);
  for (const auto &d : damaged) {
    Bytes bad = want;
    bad[d.at] = d.value;
    EXPECT_EQ(from_der(b64(bad), 1, &back), VN_SM2_ERR_FAILED) << d.name;
  }
  Bytes trailing = want;
  trailing.push_back(0);
  // A byte past the end of the SEQUENCE must be refused as well.
  EXPECT_EQ(from_der(b64(trailing), 1, &back), VN_SM2_ERR_FAILED);
}
