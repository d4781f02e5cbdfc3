// Signer and verifier objects: the signing core with (1 + d)^-1 made once
// gives the published signature and the raw core's for every nonce; the
// objects' signatures cross with OpenSSL (distinguishing IDs) and with
// sign_id / verify_id; sign_id's remembered public keys never mix keys.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "sm2_test_util.h"
#include "vornaltcore/sm2.h"

using namespace sm2test;

namespace {

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// (1 + d)^-1 mod n by OpenSSL.
U256 inverse_of_one_plus(const Bytes &d) {
  // Computes the inverse with OpenSSL, away from the code under test: v becomes d + 1 in place and
  // is then overwritten by its inverse mod n. BN_bn2binpad left-pads the result to 32 bytes before
  // it is converted to a U256.
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *v = BN_bin2bn(d.data(), 32, nullptr);
  BIGNUM *n = nullptr;
  BN_hex2bn(&n, kN);
  BN_add_word(v, 1);
  BN_mod_inverse(v, v, n, ctx);
  Bytes out(32);
  BN_bn2binpad(v, out.data(), 32);
  BN_free(v);
  BN_free(n);
  BN_CTX_free(ctx);
  U256 a;
  u256_from_be(&a, out.data());
  return a;
}

// These deleters let unique_ptr release handles through the library's own free calls, so every
// early ASSERT exit still frees the objects.
struct SignerFree {
  void operator()(vn_sm2_signer *s) const { vn_sdkcore_sm2_signer_free(s); }
};
struct VerifierFree {
  void operator()(vn_sm2_verifier *v) const { vn_sdkcore_sm2_verifier_free(v); }
};
using Signer = std::unique_ptr<vn_sm2_signer, SignerFree>;
using Verifier = std::unique_ptr<vn_sm2_verifier, VerifierFree>;

// A non-OK status is recorded as a test failure, but the handle is still returned and may be null,
// so callers assert on it before use. A null id passes a null pointer with length 0, which the
// tests treat as the default ID.
Signer make_signer(const std::string &priv, const Bytes *id) {
  vn_sm2_signer *s = nullptr;
  EXPECT_EQ(vn_sdkcore_sm2_signer_new(priv.data(), static_cast<uint32_t>(priv.size()),
                                      id ? id->data() : nullptr,
                                      id ? static_cast<uint32_t>(id->size()) : 0, &s),
            VN_SM2_OK);
  return Signer(s);
}

Verifier make_verifier(const std::string &pub, const Bytes *id) {
  vn_sm2_verifier *v = nullptr;
  EXPECT_EQ(vn_sdkcore_sm2_verifier_new(pub.data(), static_cast<uint32_t>(pub.size()),
                                        id ? id->data() : nullptr,
                                        id ? static_cast<uint32_t>(id->size()) : 0, &v),
            VN_SM2_OK);
  return Verifier(v);
}

// The buffer is pre-filled with 'x'. On failure the whole cap is returned rather than len bytes,
// so a test can see whether the call cleared its output: ArgumentsAndKeys expects all NULs there.
// The default cap of 128 leaves room for either form.
int32_t sign(vn_sm2_signer *s, const Bytes &msg, uint32_t form, std::string *sig,
             uint32_t cap = 128) {
  std::vector<char> buf(cap, 'x');
  uint32_t len = cap;
  const int32_t status = vn_sdkcore_sm2_signer_sign(s, msg.data(), static_cast<uint32_t>(msg.size()),
                                                    buf.data(), &len, form);
  *sig = std::string(buf.data(), status == 0 ? len : cap);
  return status;
}

int32_t verify(const vn_sm2_verifier *v, const Bytes &msg, const std::string &sig, uint32_t form) {
  return vn_sdkcore_sm2_verifier_verify(v, msg.data(), static_cast<uint32_t>(msg.size()),
                                        sig.data(), static_cast<uint32_t>(sig.size()), form);
}

// Unlike sign, a failure here leaves sig empty, so this helper cannot show what the call wrote
// into its buffer.
int32_t sign_id(const Bytes &msg, const Bytes *id, const std::string &priv, uint32_t form,
                std::string *sig) {
  char buf[128];
  uint32_t len = sizeof buf;
  const int32_t status = vn_sdkcore_sm2_sign_id(
      msg.data(), static_cast<uint32_t>(msg.size()), id ? id->data() : nullptr,
      id ? static_cast<uint32_t>(id->size()) : 0, priv.data(), static_cast<uint32_t>(priv.size()),
      buf, &len, form);
  *sig = std::string(buf, status == 0 ? len : 0);
  return status;
}

int32_t verify_id(const Bytes &msg, const Bytes *id, const std::string &pub, const std::string &sig,
                  uint32_t form) {
  return vn_sdkcore_sm2_verify_id(msg.data(), static_cast<uint32_t>(msg.size()),
                                  id ? id->data() : nullptr, id ? static_cast<uint32_t>(id->size()) : 0,
                                  pub.data(), static_cast<uint32_t>(pub.size()), sig.data(),
                                  static_cast<uint32_t>(sig.size()), form);
}

// OpenSSL's SM3withSM2 verification with a distinguishing ID (DER).
bool openssl_verify(EVP_PKEY *pkey, const Bytes &id, const Bytes &msg, const Bytes &der) {
  // The ID is set on pctx, and pctx is attached to md before the init, so OpenSSL uses that ID in
  // the SM3 digest. EVP_DigestVerify returns 1 only for a valid signature; 0 and negative errors
  // both count as false.
  EVP_MD_CTX *md = EVP_MD_CTX_new();
  EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new(pkey, nullptr);
  EVP_PKEY_CTX_set1_id(pctx, id.data(), static_cast<int>(id.size()));
  EVP_MD_CTX_set_pkey_ctx(md, pctx);
  EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, pkey);
  const int ok = EVP_DigestVerify(md, der.data(), der.size(), msg.data(), msg.size());
  EVP_PKEY_CTX_free(pctx);
  EVP_MD_CTX_free(md);
  return ok == 1;
}

Bytes openssl_sign(EVP_PKEY *pkey, const Bytes &id, const Bytes &msg) {
  EVP_MD_CTX *md = EVP_MD_CTX_new();
  EVP_PKEY_CTX *pctx = EVP_PKEY_CTX_new(pkey, nullptr);
  EVP_PKEY_CTX_set1_id(pctx, id.data(), static_cast<int>(id.size()));
  EVP_MD_CTX_set_pkey_ctx(md, pctx);
  EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, pkey);
  // 80 bytes exceeds the largest DER SM2 signature: a 2-byte header plus two integers of at most
  // 35 bytes each, 72 bytes in all. len comes back with the real size and the vector is shrunk to
  // it.
  Bytes der(80);
  size_t len = der.size();
  EXPECT_EQ(EVP_DigestSign(md, der.data(), &len, msg.data(), msg.size()), 1);
  EVP_PKEY_CTX_free(pctx);
  EVP_MD_CTX_free(md);
  der.resize(len);
  return der;
}

// The ID the tests expect when none is given. It is handed to OpenSSL explicitly wherever the
// library side passes a null ID.
const Bytes kDefaultId = bytes_of("1234567812345678");

}  // namespace

// The published example (d, k, e) and edge keys and nonces: the core that
// takes (1 + d)^-1 (from OpenSSL) gives what the raw core gives from d.
TEST(Sm2Signer, InverseCoreMatchesTheRawCore) {
  const std::string example_d = "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";
  const std::string n_minus_2 = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54121";
  const std::string example_k = "59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21";
  const std::string e_hex = "F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640";
  // The cases hold the example; d = 1 and d = n - 2; k = 1 and k = n - 2; an e of all F's, which
  // is above n; and e = 0 with both d and k at n - 2.
  const struct {
    std::string d, k, e;
  } cases[] = {
      {example_d, example_k, e_hex},
      {std::string(63, '0') + "1", example_k, e_hex},
      {n_minus_2, example_k, e_hex},
      {example_d, std::string(63, '0') + "1", e_hex},
      {example_d, n_minus_2, std::string(64, 'F')},  // e above n
      {n_minus_2, n_minus_2, std::string(64, '0')},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.d + " " + c.k);
    const Bytes d = from_hex(c.d), k = from_hex(c.k), e = from_hex(c.e);
    unsigned char raw[64], ours[64];
    size_t len = 0;
    ASSERT_EQ(sm2_sign_raw(e.data(), 32, k.data(), 32, d.data(), 32, raw, &len), 0);
    // sm2_sign_with_inverse never sees d, only a = (1 + d)^-1. So matching the raw core shows the
    // precomputed inverse stands in for d in every case.
    const U256 a = inverse_of_one_plus(d);
    ASSERT_EQ(sm2_sign_with_inverse(e.data(), k.data(), &a, ours), 0);
    EXPECT_EQ(to_hex(ours, 64), to_hex(raw, 64));
  }
  // The published signature itself.
  const Bytes d = from_hex(example_d), k = from_hex(example_k), e = from_hex(e_hex);
  const U256 a = inverse_of_one_plus(d);
  unsigned char sig[64];
  ASSERT_EQ(sm2_sign_with_inverse(e.data(), k.data(), &a, sig), 0);
  EXPECT_EQ(to_hex(sig, 64),
            "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3"
            "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA");
  // A nonce of 0 or n is refused, as by the raw core.
  for (const std::string &bad : {std::string(64, '0'), std::string(kN)}) {
    const Bytes kb = from_hex(bad);
    EXPECT_NE(sm2_sign_with_inverse(e.data(), kb.data(), &a, sig), 0);
  }
}

// A raw core given d = n - 1 (1 + d = 0 has no inverse) refuses to sign.
TEST(Sm2Signer, RawCoreRefusesDOfNMinusOne) {
  // The last hex digit is one below kN's, so 1 + d equals n, which is 0 mod n and has no inverse.
  const Bytes d = from_hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122");
  const Bytes k = from_hex("59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21");
  const Bytes e(32, 7);
  unsigned char sig[64];
  size_t len = 0;
  EXPECT_NE(sm2_sign_raw(e.data(), 32, k.data(), 32, d.data(), 32, sig, &len), 0);
}

TEST(Sm2Signer, ObjectsCrossWithOpensslAndTheOneShotCalls) {
  OpensslKey key;
  // The default row passes a null ID pointer, while the empty row passes a real pointer with
  // length 0. The two must stay distinct: peer is kDefaultId for the first and nothing for the
  // second.
  const Bytes email = bytes_of("ALICE123@YAHOO.COM"), empty, binary = {0, 0xff, 0x80};
  const struct {
    const char *name;
    const Bytes *id;  // null: the default ID
    Bytes peer;
  } ids[] = {{"default", nullptr, kDefaultId},
             {"email", &email, email},
             {"empty", &empty, empty},
             {"binary", &binary, binary}};
  // Messages of 0, 7 and 1000 bytes.
  const Bytes msgs[] = {Bytes(), bytes_of("pay 100"), Bytes(1000, 0xa5)};
  for (const auto &id : ids) {
    SCOPED_TRACE(id.name);
    Signer signer = make_signer(key.texts.priv, id.id);
    Verifier verifier = make_verifier(key.texts.pub, id.id);
    ASSERT_TRUE(signer && verifier);
    for (const Bytes &msg : msgs) {
      std::string der, raw, one_shot;
      ASSERT_EQ(sign(signer.get(), msg, VN_SM2_SIGNATURE_DER, &der), VN_SM2_OK);
      ASSERT_EQ(sign(signer.get(), msg, VN_SM2_SIGNATURE_RAW, &raw), VN_SM2_OK);
      // A raw signature is 64 bytes of r and s in base64, 22 groups of four characters.
      EXPECT_EQ(raw.size(), 88u);
      // OpenSSL cannot set an ID of no bytes through this interface.
      if (!id.peer.empty()) EXPECT_TRUE(openssl_verify(key.pkey, id.peer, msg, unb64(der)));
      EXPECT_EQ(verify_id(msg, id.id, key.texts.pub, der, VN_SM2_SIGNATURE_DER), VN_SM2_OK);
      EXPECT_EQ(verify_id(msg, id.id, key.texts.pub, raw, VN_SM2_SIGNATURE_RAW), VN_SM2_OK);
      EXPECT_EQ(verify(verifier.get(), msg, der, VN_SM2_SIGNATURE_DER), VN_SM2_OK);
      EXPECT_EQ(verify(verifier.get(), msg, raw, VN_SM2_SIGNATURE_RAW), VN_SM2_OK);
      ASSERT_EQ(sign_id(msg, id.id, key.texts.priv, VN_SM2_SIGNATURE_DER, &one_shot), VN_SM2_OK);
      EXPECT_EQ(verify(verifier.get(), msg, one_shot, VN_SM2_SIGNATURE_DER), VN_SM2_OK);
      if (!id.peer.empty()) {
        const Bytes theirs = openssl_sign(key.pkey, id.peer, msg);
        // OpenSSL's DER bytes are base64-encoded because the verifier takes text.
        EXPECT_EQ(verify(verifier.get(), msg, b64(theirs), VN_SM2_SIGNATURE_DER), VN_SM2_OK);
      }
      // The wrong form, message or key fails.
      EXPECT_EQ(verify(verifier.get(), msg, der, VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
      Bytes other = msg;
      // Appending one zero byte changes the message, so the signature over the original must fail.
      other.push_back(0);
      EXPECT_EQ(verify(verifier.get(), other, der, VN_SM2_SIGNATURE_DER), VN_SM2_ERR_FAILED);
    }
  }
  // The ID is bound: a signature under one ID fails under another.
  Signer signer = make_signer(key.texts.priv, &email);
  Verifier verifier = make_verifier(key.texts.pub, nullptr);
  std::string sig;
  ASSERT_EQ(sign(signer.get(), msgs[1], VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_OK);
  EXPECT_EQ(verify(verifier.get(), msgs[1], sig, VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);
}

TEST(Sm2Signer, ArgumentsAndKeys) {
  OpensslKey key;
  const std::string &priv = key.texts.priv, &pub = key.texts.pub;
  const Bytes msg = bytes_of("m");
  // 8191 bytes is accepted and 8192 gives VN_SM2_ERR_ID_TOO_LONG: the table below and the
  // end-to-end check after it cover both lengths.
  const Bytes longest(8191, 'x'), too_long(8192, 'x');
  vn_sm2_signer *s = nullptr;
  const std::string d_n_minus_1 =
      b64(from_hex("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54122"));
  // Keys and IDs that make no object: the handle comes back null.
  const struct {
    const char *name;
    bool verifier;
    std::string key;
    const unsigned char *id;
    uint32_t id_len;
    int32_t status;
  } bad[] = {
      {"public key as private", false, pub, nullptr, 0, VN_SM2_ERR_FAILED},
      {"d = 0", false, b64(Bytes(32, 0)), nullptr, 0, VN_SM2_ERR_FAILED},
      {"d = n - 1", false, d_n_minus_1, nullptr, 0, VN_SM2_ERR_FAILED},
      {"d = n", false, b64(from_hex(kN)), nullptr, 0, VN_SM2_ERR_FAILED},
      {"31 bytes", false, b64(Bytes(31, 1)), nullptr, 0, VN_SM2_ERR_FAILED},
      {"null id with length", false, priv, nullptr, 3, VN_SM2_ERR_FAILED},
      {"id too long", false, priv, too_long.data(), 8192, VN_SM2_ERR_ID_TOO_LONG},
      {"private key as public", true, priv, nullptr, 0, VN_SM2_ERR_FAILED},
      {"off the curve", true, b64(Bytes(64, 1)), nullptr, 0, VN_SM2_ERR_FAILED},
      {"null id with length", true, pub, nullptr, 3, VN_SM2_ERR_FAILED},
      {"id too long", true, pub, too_long.data(), 8192, VN_SM2_ERR_ID_TOO_LONG},
  };
  for (const auto &c : bad) {
    SCOPED_TRACE(c.name);
    const auto len = static_cast<uint32_t>(c.key.size());
    // Anything but null going in.
    auto *signer = reinterpret_cast<vn_sm2_signer *>(&s);
    auto *verifier = reinterpret_cast<vn_sm2_verifier *>(&s);
    const int32_t status =
        c.verifier ? vn_sdkcore_sm2_verifier_new(c.key.data(), len, c.id, c.id_len, &verifier)
                   : vn_sdkcore_sm2_signer_new(c.key.data(), len, c.id, c.id_len, &signer);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(c.verifier ? static_cast<void *>(verifier) : static_cast<void *>(signer), nullptr);
  }
  // 44 and 88 are the base64 lengths of 32 and 64 bytes. The key texts are valid, so only the null
  // out-pointer makes these calls fail.
  EXPECT_EQ(vn_sdkcore_sm2_signer_new(priv.data(), 44, nullptr, 0, nullptr), VN_SM2_ERR_FAILED);
  EXPECT_EQ(vn_sdkcore_sm2_verifier_new(pub.data(), 88, nullptr, 0, nullptr), VN_SM2_ERR_FAILED);

  // The longest ID works end to end.
  Signer signer = make_signer(priv, &longest);
  Verifier verifier = make_verifier(pub, &longest);
  std::string sig;
  ASSERT_EQ(sign(signer.get(), msg, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_OK);
  EXPECT_EQ(verify(verifier.get(), msg, sig, VN_SM2_SIGNATURE_RAW), VN_SM2_OK);

  // Sign: a null signer, message or output, an unknown form, a small
  // capacity; the output is left clear.
  EXPECT_EQ(sign(nullptr, msg, VN_SM2_SIGNATURE_RAW, &sig), VN_SM2_ERR_FAILED);
  // sign returns the full capacity on failure, so 128 NULs means the call cleared the whole buffer
  // it was given, not just a prefix.
  EXPECT_EQ(sig, std::string(128, '\0'));
  EXPECT_EQ(sign(signer.get(), msg, 2, &sig), VN_SM2_ERR_FAILED);
  EXPECT_EQ(sig, std::string(128, '\0'));
  // 87 is one short of the 88 characters of a raw signature, so the call reports TOO_SMALL and
  // still clears all 87 bytes.
  EXPECT_EQ(sign(signer.get(), msg, VN_SM2_SIGNATURE_RAW, &sig, 87), VN_SM2_ERR_TOO_SMALL);
  EXPECT_EQ(sig, std::string(87, '\0'));
  char out[100];
  uint32_t out_len = sizeof out;
  // A null message with a non-zero length, a null output and a null length pointer each fail.
  EXPECT_EQ(vn_sdkcore_sm2_signer_sign(signer.get(), nullptr, 1, out, &out_len, 0), VN_SM2_ERR_FAILED);
  EXPECT_EQ(vn_sdkcore_sm2_signer_sign(signer.get(), msg.data(), 1, nullptr, &out_len, 0),
            VN_SM2_ERR_FAILED);
  EXPECT_EQ(vn_sdkcore_sm2_signer_sign(signer.get(), msg.data(), 1, out, nullptr, 0),
            VN_SM2_ERR_FAILED);
  // A null message of no bytes is the empty message.
  out_len = sizeof out;
  // A null pointer is accepted as the message when its length is 0.
  ASSERT_EQ(vn_sdkcore_sm2_signer_sign(signer.get(), nullptr, 0, out, &out_len, 0), VN_SM2_OK);

  // Verify: a null verifier or message, an unknown form, malformed texts.
  ASSERT_EQ(sign(signer.get(), msg, VN_SM2_SIGNATURE_DER, &sig), VN_SM2_OK);
  EXPECT_EQ(verify(nullptr, msg, sig, VN_SM2_SIGNATURE_DER), VN_SM2_ERR_FAILED);
  EXPECT_EQ(verify(verifier.get(), msg, sig, 2), VN_SM2_ERR_FAILED);
  EXPECT_EQ(vn_sdkcore_sm2_verifier_verify(verifier.get(), nullptr, 1, sig.data(),
                                           static_cast<uint32_t>(sig.size()), 1),
            VN_SM2_ERR_FAILED);
  EXPECT_EQ(vn_sdkcore_sm2_verifier_verify(verifier.get(), msg.data(), 1, nullptr, 0, 1),
            VN_SM2_ERR_FAILED);
  // Dropping the last four characters of the DER text must fail.
  EXPECT_EQ(verify(verifier.get(), msg, sig.substr(0, sig.size() - 4), VN_SM2_SIGNATURE_DER),
            VN_SM2_ERR_FAILED);
  // 64 zero bytes in raw form decode cleanly but give r = s = 0, which must not verify.
  EXPECT_EQ(verify(verifier.get(), msg, b64(Bytes(64, 0)), VN_SM2_SIGNATURE_RAW), VN_SM2_ERR_FAILED);

  // Freeing null handles must be accepted without effect.
  vn_sdkcore_sm2_signer_free(nullptr);
  vn_sdkcore_sm2_verifier_free(nullptr);
}

// sign_id remembers the public keys of recent private keys: more keys than
// it keeps, in turn, each signature verifiable under its own key only.
TEST(Sm2Signer, SignIdNeverMixesRememberedKeys) {
  std::vector<std::unique_ptr<OpensslKey>> keys;
  // Six keys, more than sign_id keeps, so remembered keys must be replaced while the test runs.
  for (int i = 0; i < 6; ++i) keys.push_back(std::make_unique<OpensslKey>());
  const Bytes msg = bytes_of("rotate");
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < keys.size(); ++i) {
      // 0, 1, 0, 2, 0, 3...: one key stays while the others pass.
      const size_t which = (round * keys.size() + i) % 2 == 0 ? 0 : i;
      std::string sig;
      ASSERT_EQ(sign_id(msg, nullptr, keys[which]->texts.priv, VN_SM2_SIGNATURE_DER, &sig),
                VN_SM2_OK);
      // OpenSSL gets kDefaultId explicitly, matching the null ID passed to sign_id.
      EXPECT_TRUE(openssl_verify(keys[which]->pkey, kDefaultId, msg, unb64(sig)));
      // which + 1 wraps to 0 when which is 5, so other is always a different key. That key's
      // public key must reject the signature.
      const size_t other = (which + 1) % keys.size();
      EXPECT_EQ(verify_id(msg, nullptr, keys[other]->texts.pub, sig, VN_SM2_SIGNATURE_DER),
                VN_SM2_ERR_FAILED);
    }
  }
}
