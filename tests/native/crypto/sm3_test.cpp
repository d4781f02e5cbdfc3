/*
 * Checks SM3 on each implementation path, first against two fixed message/digest pairs and then
 * against OpenSSL's SM3 for every message length from 0 to 329 bytes. sm3_hex hashes a string into
 * 32 bytes and returns 64 hex characters, so each example is compared as one string.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/sm3.h"
#include "impls.h"

using namespace vn::crypto;

namespace {

std::string sm3_hex(const std::string &message) {
  unsigned char digest[32];
  EXPECT_EQ(sm3_digest(reinterpret_cast<const unsigned char *>(message.data()),
                       static_cast<uint32_t>(message.size()), digest, 32),
            0);
  char hex[64];
  hex_encode(digest, 32, hex);
  return std::string(hex, 64);
}

TEST(Sm3, StandardExamples) {
  std::string abcd;
  for (int i = 0; i < 16; ++i) abcd += "abcd";
  for_each_path(kSm3Paths, [&] {
    EXPECT_EQ(sm3_hex("abc"),
              "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    EXPECT_EQ(sm3_hex(abcd),
              "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
  });
}

// Every length up to five blocks and a bit, so that each path compresses
// runs of one to six blocks in a single call with every padding layout.
TEST(Sm3, EveryLengthMatchesOpenSsl) {
  std::mt19937 rng(17);
  std::vector<unsigned char> data(5 * 64 + 9);
  for (auto &b : data) b = static_cast<unsigned char>(rng());
  // Reference digests for every length 0 to 329 (5 × 64 + 9) are computed once, indexed by length,
  // before the path loop.
  std::vector<std::vector<unsigned char>> expected(data.size() + 1, std::vector<unsigned char>(32));
  for (size_t len = 0; len <= data.size(); ++len) {
    unsigned int n = 0;
    ASSERT_EQ(EVP_Digest(data.data(), len, expected[len].data(), &n, EVP_sm3(), nullptr), 1);
  }
  for_each_path(kSm3Paths, [&] {
    for (size_t len = 0; len <= data.size(); ++len) {
      unsigned char out[32];
      // Each length hashes a prefix of the same random buffer, so the padding falls at every
      // offset within a block.
      ASSERT_EQ(sm3_digest(data.data(), static_cast<uint32_t>(len), out, 32), 0);
      EXPECT_EQ(std::memcmp(out, expected[len].data(), 32), 0) << len;
    }
  });
}

}  // namespace
