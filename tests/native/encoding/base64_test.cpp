/*
 * Runs base64 encoding and decoding through every path, using for_each_path over kBase64Paths, and
 * through one direct call per case otherwise. The encode and decode helpers take the malloc'd
 * result into a unique_ptr that frees it, and check the reported length against the output.
 * Decoding is lenient: bytes outside the alphabet are skipped, a lone trailing character gives
 * nothing, and the first '=' ends the text. Results are checked against OpenSSL's EVP_EncodeBlock,
 * against the process locale, and against base64_decoded_length; hex_encode is checked on its own.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <clocale>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "crypto/encoding.h"
#include "native/crypto/impls.h"
#include "vornaltcore/data_symbols.h"

using namespace vn::crypto;

namespace {

std::string encode(const std::string &in) {
  // Starts at 99, a value no case here yields, so an encoder that never sets the length shows up
  // as a wrong size rather than a lucky zero.
  uint64_t len = 99;
  std::unique_ptr<unsigned char, decltype(&std::free)> out(
      base64_encode(reinterpret_cast<const unsigned char *>(in.data()),
                    in.size(), &len),
      std::free);
  // The encoder leaves a zero byte right after the len text bytes.
  EXPECT_EQ(out.get()[len], 0);
  return std::string(reinterpret_cast<char *>(out.get()), len);
}

std::string decode(const std::string &in) {
  uint64_t len = 99;
  std::unique_ptr<unsigned char, decltype(&std::free)> out(
      base64_decode(reinterpret_cast<const unsigned char *>(in.data()),
                    in.size(), &len),
      std::free);
  // Decoded output is at most three bytes per four input bytes; for "TQ" the bound is 2*3/4 = 1,
  // and the result is exactly the one byte "M".
  EXPECT_LE(len, in.size() * 3 / 4);
  return std::string(reinterpret_cast<char *>(out.get()), len);
}

// The last check pins the alphabet table itself, so a path built from a different table fails even
// where its outputs agree.
TEST(Base64, EncodesGroupsAndPadding) {
  for_each_path(kBase64Paths, [&] {
    EXPECT_EQ(encode("Man"), "TWFu");
    EXPECT_EQ(encode("Ma"), "TWE=");
    EXPECT_EQ(encode("M"), "TQ==");
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(std::string(base64_chars),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
  });
}

TEST(Base64, DecodesLeniently) {
  for_each_path(kBase64Paths, [&] {
    using namespace std::string_literals;
    // The "\0"s literals keep their zero bytes in the std::string; a plain literal would stop at
    // the first zero and test nothing past "TWFu".
    const struct {
      std::string text, bytes;
    } cases[] = {
        {"TWFu", "Man"},
        {"TWE=", "Ma"},
        {"TQ", "M"},
        {"T", ""},
        {"", ""},
        {"TW Fu", "Man"},
        {"TW\r\nFu", "Man"},
        {"TWE=TWFu", "Ma"},
        {"TWFu\0"s, "Man"},
        {"TWFu\0\0\0\0\0\0\0"s, "Man"},
        {"TW-Fu", "Man"},
        {"TW_Fu", "Man"},
        {"\xff\x80TWFu\xc3\xa9", "Man"},
        {"    ", ""},
        {"TWFuTWFu=TWFu", "ManMan"},
    };
    // "TWE=TWFu" gives only "Ma" because the first '=' ends decoding; "TWFuTWFu=TWFu" likewise
    // stops after two groups.
    for (const auto &c : cases) {
      EXPECT_EQ(decode(c.text), c.bytes) << "input: " << c.text;
    }
  });
}

TEST(Base64, AgreesWithOpenSslOnRandomData) {
  for_each_path(kBase64Paths, [&] {
    std::mt19937 rng(7);
    // Sizes 0 to 299 cover every remainder modulo 3, so both padding forms and the unpadded form
    // are met many times.
    for (int n = 0; n < 300; ++n) {
      std::string data(static_cast<size_t>(n), '\0');
      for (auto &ch : data) ch = static_cast<char>(rng());
      std::string expected(4 * ((data.size() + 2) / 3) + 1, '\0');
      const int written = EVP_EncodeBlock(
          reinterpret_cast<unsigned char *>(expected.data()),
          reinterpret_cast<const unsigned char *>(data.data()),
          static_cast<int>(data.size()));
      expected.resize(static_cast<size_t>(written));
      EXPECT_EQ(encode(data), expected);
      EXPECT_EQ(decode(expected), data);
    }
  });
}

TEST(Base64, IgnoresTheProcessLocale) {
  // setlocale returns the name of the new locale, or null when C.UTF-8 is not available; the UTF-8
  // bytes of 'é' are skipped whatever the locale is.
  const char *previous = std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(decode("T\xc3\xa9WFu"), "Man");
  // Goes back to "C" only when the switch succeeded, so other tests run in the default locale.
  if (previous != nullptr) std::setlocale(LC_ALL, "C");
}

// Two lowercase digits per byte and no terminator: 3 bytes give 6 characters, so the seventh stays
// '#'.
TEST(Hex, WritesLowercaseDigitsWithoutTerminator) {
  const unsigned char data[] = {0x00, 0x9F, 0xFF};
  char out[8];
  std::memset(out, '#', sizeof out);
  hex_encode(data, 3, out);
  EXPECT_EQ(std::string(out, 7), "009fff#");
  // A zero length writes nothing, so out[0] still holds the '0' from the call before.
  hex_encode(data, 0, out);
  EXPECT_EQ(out[0], '0');
}

}  // namespace

namespace {

// The decoder's length count agrees with what the decoder writes, for
// texts with skipped bytes, early '=' and trailing partial groups.
TEST(Base64, DecodedLengthMatchesTheDecoder) {
  for_each_path(kBase64Paths, [&] {
    const char *texts[] = {"", "T", "TQ", "TWE", "TWFu", "TWE=TWFu", "TW\r\nFu", "T-W_Fu\0\0",
                           "====", "TWFuTWFuTQ", "\x80\xffTWFu", "TWFu TWFu T"};
    for (const char *t : texts) {
      const auto *text = reinterpret_cast<const unsigned char *>(t);
      // char_traits::length stops at the first zero byte, so "T-W_Fu\0\0" is measured as 6 bytes
      // and its zeros are never passed in.
      const uint64_t n = std::char_traits<char>::length(t);
      // 64 bytes is more than any of these short texts can decode to.
      unsigned char out[64];
      EXPECT_EQ(base64_decoded_length(text, n), base64_decode_into(text, n, out)) << t;
    }
  });
}

}  // namespace
