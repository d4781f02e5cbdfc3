#include <gtest/gtest.h>

#include <string>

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

}  // namespace
