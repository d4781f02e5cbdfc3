// The character each accepted random byte stands for, for all 256 byte
// values, against the alphabet written out in order.
#include <gtest/gtest.h>

#include "crypto/sm2/sm2_internal.h"

namespace {

TEST(RandomText, EveryByteMapsThroughTheAlphabetInOrder) {
  const char *alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(vn::crypto::sm2::alphanumeric_of(static_cast<unsigned char>(b)), alphabet[b % 62])
        << b;
  }
}

}  // namespace
