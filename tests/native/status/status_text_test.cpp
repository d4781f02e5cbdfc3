// The status names of every family and their texts. The numbers are part of
// the interface: each name is pinned to its value here, so that a renumbered
// status cannot slip through, and every named value must have a text of its
// own while every other value, those of the other families included, is an
// "unknown status".
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "vornaltcore/crypto.h"
#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"
#include "vornaltcore/sm2.h"

namespace {

struct Family {
  const char *name;
  const char *(*text)(int32_t);
  std::vector<int32_t> values;  // every named value, as the interface numbers them
};

// Pinned values: the names must keep the numbers callers already compare.
static_assert(VN_QARC_OK == 0 && VN_QARC_ERR_OPEN == -1001 && VN_QARC_ERR_READ == -1002 &&
              VN_QARC_ERR_SEEK == -1003 && VN_QARC_ERR_WRITE == -1004 &&
              VN_QARC_ERR_INDEX == -2001 && VN_QARC_ERR_NO_HANDLE == -3001 &&
              VN_QARC_ERR_NO_INDEX == -3002 && VN_QARC_ERR_NO_PATH == -3003 &&
              VN_QARC_ERR_NOT_FOUND == -3004 && VN_QARC_ERR_NO_SIZE == -3005 &&
              VN_QARC_ERR_RANGE == -3006 && VN_QARC_ERR_ROUND_TRIP == -3007 &&
              VN_QARC_ERR_NOT_FILE == -3008 && VN_QARC_ERR_TOO_DEEP == -3009);
static_assert(VN_DECOMPRESS_OK == 0 && VN_DECOMPRESS_ERR_OPEN == 2 &&
              VN_DECOMPRESS_ERR_WRITE == 5 && VN_DECOMPRESS_ERR_NO_MEMORY == 8 &&
              VN_DECOMPRESS_ERR_TRUNCATED == 10 && VN_DECOMPRESS_ERR_NO_CONTEXT == 11 &&
              VN_DECOMPRESS_ERR_DECODE == 13);
static_assert(VN_CODEC_OK == 0 && VN_CODEC_BAD_ARGUMENT == 0x1001 && VN_CODEC_TOO_SMALL == -1 &&
              VN_CODEC_OTHER_MARKER == -2);
static_assert(VN_SM2_OK == 0 && VN_SM2_ERR_FAILED == -1 && VN_SM2_ERR_TOO_SMALL == -2 &&
              VN_SM2_ERR_ID_TOO_LONG == -3);

const std::vector<Family> &families() {
  static const std::vector<Family> all = {
      {"qarc", vn_sdkcore_qarc_status_text,
       {VN_QARC_OK, VN_QARC_ERR_OPEN, VN_QARC_ERR_READ, VN_QARC_ERR_SEEK, VN_QARC_ERR_WRITE,
        VN_QARC_ERR_INDEX, VN_QARC_ERR_NO_HANDLE, VN_QARC_ERR_NO_INDEX, VN_QARC_ERR_NO_PATH,
        VN_QARC_ERR_NOT_FOUND, VN_QARC_ERR_NO_SIZE, VN_QARC_ERR_RANGE, VN_QARC_ERR_ROUND_TRIP,
        VN_QARC_ERR_NOT_FILE, VN_QARC_ERR_TOO_DEEP}},
      {"decompress", vn_sdkcore_decompress_status_text,
       {VN_DECOMPRESS_OK, VN_DECOMPRESS_ERR_OPEN, VN_DECOMPRESS_ERR_WRITE,
        VN_DECOMPRESS_ERR_NO_MEMORY, VN_DECOMPRESS_ERR_TRUNCATED, VN_DECOMPRESS_ERR_NO_CONTEXT,
        VN_DECOMPRESS_ERR_DECODE}},
      {"codec", vn_sdkcore_codec_status_text,
       {VN_CODEC_OK, VN_CODEC_BAD_ARGUMENT, VN_CODEC_TOO_SMALL, VN_CODEC_OTHER_MARKER}},
      {"sm2", vn_sdkcore_sm2_status_text,
       {VN_SM2_OK, VN_SM2_ERR_FAILED, VN_SM2_ERR_TOO_SMALL, VN_SM2_ERR_ID_TOO_LONG}},
  };
  return all;
}

TEST(StatusText, EveryNamedValueHasItsOwnSentence) {
  for (const Family &f : families()) {
    std::set<std::string> seen;
    for (int32_t v : f.values) {
      const char *text = f.text(v);
      ASSERT_NE(text, nullptr) << f.name << " " << v;
      const std::string s(text);
      EXPECT_NE(s, "unknown status") << f.name << " " << v;
      EXPECT_FALSE(s.empty()) << f.name << " " << v;
      EXPECT_TRUE(seen.insert(s).second) << f.name << " " << v << " repeats \"" << s << '"';
    }
  }
}

TEST(StatusText, EveryOtherValueIsUnknown) {
  // Neighbours of every family's values (the other families' values among
  // them, since the families overlap) and the ends of the range.
  std::set<int32_t> probes = {INT32_MIN, INT32_MIN + 1, INT32_MAX, 1, 3, 4096, 4098, -3};
  for (const Family &f : families()) {
    for (int32_t v : f.values) {
      probes.insert({v - 1, v, v + 1});
    }
  }
  for (const Family &f : families()) {
    const std::set<int32_t> own(f.values.begin(), f.values.end());
    for (int32_t v : probes) {
      if (own.count(v) != 0) continue;
      const char *text = f.text(v);
      ASSERT_NE(text, nullptr) << f.name << " " << v;
      EXPECT_STREQ(text, "unknown status") << f.name << " " << v;
    }
  }
}

}  // namespace
