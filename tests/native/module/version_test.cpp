/*
 * Checks the two version calls, which write a JSON record into the caller's buffer, set *len to
 * the record's full length, and end the written text with a zero byte, cutting the text to fit a
 * short capacity. The version data symbols are checked against the same values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vornaltcore/module.h"

namespace {

const std::string kLibraryRecord =
    R"({"version": "3.40.0","arch": "arm64-v8a","system":"OHOS","desc":"info"})";
const std::string kBusinessRecord =
    R"({"version": "1.52.0","arch": "arm64-v8a","system":"OHOS","desc":"info"})";

TEST(VersionRecord, FullTextsAndDataSymbols) {
  const struct {
    // Both calls share the signature (buffer, in-out length), so one loop covers them.
    int32_t (*core)(char *, uint32_t *);
    const std::string &record;
  } cases[] = {{vn_sdkcore_info, kLibraryRecord},
               {vn_sdkcore_business_info, kBusinessRecord}};
  for (const auto &c : cases) {
    char out[128];
    uint32_t len = sizeof out;
    EXPECT_EQ(c.core(out, &len), 0);
    // The full record is 71 characters for both texts, since they differ only in the version
    // digits.
    EXPECT_EQ(len, 71u);
    EXPECT_EQ(std::string(out, len), c.record);
    EXPECT_EQ(out[len], '\0');
  }
  EXPECT_STREQ(__VORNALT_LIBSDKCORE_VERSION__, "3.40.0");
  EXPECT_STREQ(__VORNALT_LIBSDKCORE_SYSTEM_ARCH__, "arm64-v8a");
  EXPECT_STREQ(__VORNALT_LIBSDKCORE_SYSTEM_NAME__, "OHOS");
}

// A capacity of 10 holds nine characters plus the terminator, while len still reports the full 71,
// so a caller can learn the size it needs.
TEST(VersionRecord, ShortCapacityCutsAndReportsFullLength) {
  char out[16];
  std::memset(out, '#', sizeof out);
  uint32_t len = 10;
  EXPECT_EQ(vn_sdkcore_info(out, &len), 0);
  EXPECT_EQ(len, 71u);
  EXPECT_EQ(std::string(out, 9), kLibraryRecord.substr(0, 9));
  EXPECT_EQ(out[9], '\0');
  EXPECT_EQ(out[10], '#');  // nothing past the capacity

  std::memset(out, '#', sizeof out);
  // With zero capacity nothing is written, not even a terminator, yet the full length still comes
  // back.
  len = 0;
  EXPECT_EQ(vn_sdkcore_business_info(out, &len), 0);
  EXPECT_EQ(len, 71u);
  EXPECT_EQ(out[0], '#');
}

}  // namespace
