// The tool's hex text forms, which carry keys: every byte value out and
// every character in, against the forms written out here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/vornalt/text_forms.h"

using vn::vornalt::Bytes;
using vn::vornalt::hex_decode;
using vn::vornalt::hex_encode;

namespace {

TEST(HexText, EveryByteEncodesAsTwoLowerCaseDigits) {
  Bytes all(256);
  for (int b = 0; b < 256; ++b) all[static_cast<size_t>(b)] = static_cast<unsigned char>(b);
  std::string want;
  for (int b = 0; b < 256; ++b) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    want += two;
  }
  EXPECT_EQ(hex_encode(all), want);
  EXPECT_EQ(hex_encode({}), "");
}

// Each character as the high and as the low digit of a byte, between
// valid digits: either case of 0-9a-f gives its value, anything else
// (NUL, other letters, bytes above 127) refuses the whole text.
TEST(HexText, EveryCharacterDecodesOrIsRefused) {
  const char *lower = "0123456789abcdef", *upper = "0123456789ABCDEF";
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    int value = -1;
    for (int v = 0; v < 16; ++v) {
      if (c == lower[v] || c == upper[v]) value = v;
    }
    const char ch = static_cast<char>(c);
    const std::string high = std::string("a5") + ch + "7" + "3C";
    const std::string low = std::string("a5") + "7" + ch + "3C";
    Bytes out = {0xee};
    EXPECT_EQ(hex_decode(high, out), value >= 0);
    if (value >= 0) EXPECT_EQ(out, (Bytes{0xa5, static_cast<unsigned char>(value << 4 | 7), 0x3c}));
    else EXPECT_EQ(out, Bytes{0xee});  // untouched when refused
    EXPECT_EQ(hex_decode(low, out), value >= 0);
    if (value >= 0) EXPECT_EQ(out, (Bytes{0xa5, static_cast<unsigned char>(0x70 | value), 0x3c}));
  }
}

TEST(HexText, OddLengthsAreRefusedAndEmptyIsEmpty) {
  Bytes out = {1};
  for (const char *odd : {"0", "abc", "0123456789abcdef0"}) EXPECT_FALSE(hex_decode(odd, out)) << odd;
  EXPECT_EQ(out, Bytes{1});
  EXPECT_TRUE(hex_decode("", out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
