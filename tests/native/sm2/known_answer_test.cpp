// Published SM2 values (GB/T 32918): curve parameters, the signature and
// encryption examples run through the raw cores with the example's k and e.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sm2_test_util.h"
#include "vornaltcore/data_symbols.h"
#include "vornaltcore/sm2.h"

using namespace sm2test;

namespace {

// The example's private key d; kPx and kPy below are its public point, kK the nonce, kE the hashed
// message and kR and kS the expected signature.
const char *kD = "3945208F7B2144B13F36E38AC6D39F95889393692860B51A42FB81EF4DF7C5B8";
const char *kPx = "09F9DF311E5421A150DD7D161E4BC5C672179FAD1833FC076BB08FF356F35020";
const char *kPy = "CCEA490CE26775A52DC6EA718CC1AA600AED05FBF35E084A6632F6072DA9AD13";
const char *kK = "59276E27D506861A16680F3AD9C02DCCEF3CC1FA3CDBE4CE6D54B80DEAC1BC21";
const char *kE = "F0B43E94BA45ACCAACE692ED534382EB17E6AB5A19CE7B31F4486FDFC0D28640";
const char *kR = "F5A03B0648D2C4630EEAC513E1BB81A15944DA3827D5B74143AC7EACEEE720B3";
const char *kS = "B1B6AA29DF212FD8763182BC0D421CA1BB9038FD1F7F42D4840B69C485BBC1AA";

// Prints count 32-bit words as uppercase hex, highest index first, so an array holding its least
// significant word at index 0 reads as one big-endian number. For example, words {1, 2} give
// "0000000200000001". Each word fills exactly eight digits, so count 8 gives the 64-digit form of
// the constants.
std::string words_hex(const uint32_t *w, int count) {
  std::string s;
  char buf[9];
  for (int i = count - 1; i >= 0; --i) {
    std::snprintf(buf, sizeof buf, "%08X", w[i]);
    s += buf;
  }
  return s;
}

}  // namespace

// G holds 16 words: x in the first eight and y in the next eight, which is why G + 8 is compared
// with kGy. The last two checks read the U256 constants back through hex_u256 and compare them
// with the same texts.
TEST(Sm2KnownAnswer, ExportedCurveTablesHoldTheRecommendedCurve) {
  EXPECT_EQ(words_hex(P, 8), kP);
  EXPECT_EQ(words_hex(A, 8), "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC");
  EXPECT_EQ(words_hex(B, 8), kB);
  EXPECT_EQ(words_hex(N, 8), kN);
  EXPECT_EQ(words_hex(G, 8), kGx);
  EXPECT_EQ(words_hex(G + 8, 8), kGy);
  EXPECT_EQ(hex_u256(kFieldP), kP);
  EXPECT_EQ(hex_u256(kOrderN), kN);
}

TEST(Sm2KnownAnswer, PublicKeyOfTheExampleKey) {
  const Bytes d = from_hex(kD);
  unsigned char pub[64];
  uint32_t len = 0;
  ASSERT_EQ(sm2_public_from_private(d.data(), 32, pub, &len), 0);
  EXPECT_EQ(len, 64u);
  EXPECT_EQ(to_hex(pub, 64), std::string(kPx) + kPy);
}

TEST(Sm2KnownAnswer, SignatureExampleWithInjectedKAndE) {
  const Bytes d = from_hex(kD), k = from_hex(kK), e = from_hex(kE);
  unsigned char sig[64];
  size_t len = 0;
  // k and e are passed in rather than drawn, so the signature is fixed and must equal r followed
  // by s. Verifying it at once checks the verify core against the same published pair.
  ASSERT_EQ(sm2_sign_raw(e.data(), 32, k.data(), 32, d.data(), 32, sig, &len), 0);
  EXPECT_EQ(len, 64u);
  EXPECT_EQ(to_hex(sig, 64), std::string(kR) + kS);
  const Bytes pub = from_hex(std::string(kPx) + kPy);
  EXPECT_EQ(sm2_verify_raw(e.data(), 32, pub.data(), 64, sig, 64), 0);
}

TEST(Sm2KnownAnswer, EncryptionExampleWithInjectedK) {
  const Bytes k = from_hex(kK), pub = from_hex(std::string(kPx) + kPy);
  const std::string msg = "encryption standard";
  // The test reads the output as 64 bytes, then msg.size() bytes, then 32 bytes, which sum to
  // msg.size() + 96. The 19-byte message here gives 115 bytes.
  Bytes out(msg.size() + 96);
  size_t len = 0;
  ASSERT_EQ(sm2_encrypt_raw_for_testing(reinterpret_cast<const unsigned char *>(msg.data()), msg.size(),
                            k.data(), 32, pub.data(), 64, out.data(), &len),
            0);
  ASSERT_EQ(len, msg.size() + 96);
  EXPECT_EQ(to_hex(out.data(), 64),
            "04EBFC718E8D1798620432268E77FEB6415E2EDE0E073C0F4F640ECD2E149A73"
            "E858F9D81E5430A57B36DAAB8F950A3C64E6EE6A63094D99283AFF767E124DF0");
  EXPECT_EQ(to_hex(out.data() + 64, msg.size()), "21886CA989CA9C7D58087307CA93092D651EFA");
  EXPECT_EQ(to_hex(out.data() + 64 + msg.size(), 32),
            "59983C18F809E262923C53AEC295D30383B54E39D609D160AFCB1908D0BD8766");

  const Bytes d = from_hex(kD);
  Bytes plain(msg.size());
  size_t plain_len = 0;
  // Decrypting with d, the private key behind the public key used above, closes the round trip;
  // plain is sized to exactly the message length.
  ASSERT_EQ(sm2_decrypt_raw(out.data(), out.size(), d.data(), 32, plain.data(), &plain_len), 0);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), msg);
}
