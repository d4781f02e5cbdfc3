// The progress forms of packing and extraction: the same results as the
// plain forms, and reports that count file content exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "qarc_test_util.h"

using namespace qarc_test;

namespace {

using Reports = std::vector<std::pair<uint64_t, uint64_t>>;

void record(uint64_t done, uint64_t total, void *user) {
  static_cast<Reports *>(user)->emplace_back(done, total);
}

// Reports never go back, never pass the total, and all carry one total.
void expect_well_formed(const Reports &r, uint64_t total) {
  uint64_t last = 0;
  for (const auto &[done, t] : r) {
    EXPECT_EQ(t, total);
    EXPECT_GE(done, last);
    EXPECT_LE(done, total);
    last = done;
  }
}

}  // namespace

// A tree with a file larger than one report step (so reports come from
// inside a file), small files and an empty one, packed and extracted by
// path and by handle.
TEST(QarcProgress, CountsEveryByteOfContentOnce) {
  TempDir t;
  const std::string src = t / "src";
  ::mkdir(src.c_str(), 0777);
  ::mkdir((src + "/sub").c_str(), 0777);
  const std::string big(9u << 20, 'b');
  write_file(src + "/big", big);
  write_file(src + "/sub/small", "small");
  write_file(src + "/empty", "");
  const uint64_t total = big.size() + 5;

  Reports packing;
  ASSERT_EQ(vn_sdkcore_business_pack_all_progress(src.c_str(), (t / "p.qarc").c_str(), record,
                                                  &packing),
            0);
  ASSERT_GE(packing.size(), 2u);
  expect_well_formed(packing, total);
  EXPECT_EQ(packing.back(), std::make_pair(total, total));
  EXPECT_LT(packing.front().first, total) << "a large file reports while it is copied";

  Reports by_path;
  ASSERT_EQ(vn_sdkcore_business_extract_all_progress((t / "p.qarc").c_str(), (t / "a").c_str(),
                                                     record, &by_path),
            0);
  Handle h(t / "p.qarc");
  Reports by_handle;
  ASSERT_EQ(vn_sdkcore_business_extract_handle_progress(h, (t / "b").c_str(), record, &by_handle),
            0);
  for (const Reports *r : {&by_path, &by_handle}) {
    ASSERT_GE(r->size(), 2u);
    expect_well_formed(*r, total);
    EXPECT_EQ(r->back(), std::make_pair(total, total));
    EXPECT_LT(r->front().first, total);
  }
  EXPECT_EQ(read_file(t / "b/big"), big);
  EXPECT_EQ(read_file(t / "a/sub/small"), "small");
  // No callback: the plain behaviour.
  EXPECT_EQ(vn_sdkcore_business_extract_handle_progress(h, (t / "c").c_str(), nullptr, nullptr),
            0);
  EXPECT_EQ(read_file(t / "c/sub/small"), "small");
}

// Failures give the plain forms' statuses and never a final report.
TEST(QarcProgress, FailuresMatchThePlainFormsWithoutAFinalReport) {
  TempDir t;
  write_package(t / "cut.qarc",
                R"({"files":{"a":{"size":2,"offset":"0"},"b":{"size":9,"offset":"2"}}})", kData);
  Reports r;
  EXPECT_EQ(vn_sdkcore_business_extract_all_progress((t / "cut.qarc").c_str(), (t / "o").c_str(),
                                                     record, &r),
            vn_sdkcore_business_extract_all((t / "cut.qarc").c_str(), (t / "o2").c_str()));
  expect_well_formed(r, 11);
  for (const auto &[done, total] : r) EXPECT_LT(done, total);
  r.clear();
  EXPECT_EQ(vn_sdkcore_business_extract_all_progress((t / "missing").c_str(), (t / "o").c_str(),
                                                     record, &r),
            -1001);
  EXPECT_EQ(vn_sdkcore_business_extract_handle_progress(nullptr, (t / "o").c_str(), record, &r),
            -3001);
  ::mkdir((t / "emptysrc").c_str(), 0777);
  EXPECT_EQ(vn_sdkcore_business_pack_all_progress((t / "emptysrc").c_str(), (t / "e.qarc").c_str(),
                                                  record, &r),
            -1001);
  EXPECT_TRUE(r.empty());
}
