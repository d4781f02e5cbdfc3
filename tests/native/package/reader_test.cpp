// Opening packages, resolving entry paths, stat, range reads, JSON views and
// hostile indexes.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "qarc_test_util.h"

using namespace qarc_test;

TEST(QarcReader, GoldenWorkedExampleAnswersEveryQuery) {
  Handle h(fixture("worked_example.qarc"));
  ASSERT_NE(h.h, nullptr);
  // Both fields start at 77 so that a call which left the record untouched would fail the size and
  // mode checks below.
  QarcStat st{77, 77};
  EXPECT_EQ(vn_sdkcore_business_file_stat(h, "index.html", &st), 0);
  // A file reports mode 1 and its byte count; a directory reports mode 2 with size 0.
  EXPECT_EQ(st.size, 5u);
  EXPECT_EQ(st.mode, 1u);
  EXPECT_EQ(vn_sdkcore_business_file_stat(h, "js", &st), 0);
  EXPECT_EQ(st.size, 0u);
  EXPECT_EQ(st.mode, 2u);
  EXPECT_EQ(read_entry(h, "index.html"), "<h1/>");
  EXPECT_EQ(read_entry(h, "js/main.js"), "a=1");
  // An empty path selects the whole index, while "/" below selects nothing, matching the NOT_FOUND
  // that stat gives for "/" in PathResolutionRules.
  EXPECT_EQ(json_of(h, ""), kIndex);
  EXPECT_EQ(json_of(h, "index.html"), R"({"size":5,"offset":"0"})");
  EXPECT_EQ(json_of(h, "js"), R"({"files":{"main.js":{"size":3,"offset":"5"}}})");
  EXPECT_EQ(json_of(h, "/"), "<null>");

  // An index opened by the SM4 content marker reads the same; the AES
  // marker is refused, and so is a plain index.
  Handle marked(fixture("marked_index.qarc"));
  ASSERT_NE(marked.h, nullptr);
  EXPECT_EQ(read_entry(marked, "js/main.js"), "a=1");
  EXPECT_EQ(vn_sdkcore_business_open(fixture("aes_marked_index.qarc").c_str()), nullptr);
  EXPECT_EQ(vn_sdkcore_business_open(fixture("worked_example_plain.qarc").c_str()), nullptr);
}

TEST(QarcReader, PathResolutionRules) {
  TempDir t;
  // The index holds a member literally named ".", the key "dup" twice with different sizes, and
  // "both", which carries files and a size at once.
  const std::string json =
      R"({"files":{"js":{"files":{"main.js":{"size":3,"offset":"5"},".":{"size":1,"offset":"0"}}},)"
      R"("dup":{"size":1,"offset":"0"},"dup":{"size":2,"offset":"0"},"both":{"files":{},"size":4,"offset":"0"}}})";
  write_package(t / "p.qarc", json, kData);
  Handle h(t / "p.qarc");
  ASSERT_NE(h.h, nullptr);
  struct Case {
    const char *path;
    int32_t rc;
    uint32_t size;
    uint32_t mode;
  };
  // From these rows: leading and doubled slashes are skipped; one or two trailing slashes after a
  // directory are accepted but three are not; names are case-sensitive; "." and ".." are plain
  // names, not navigation; nothing resolves below a file; the first "dup" wins (size 1); and
  // "files" makes "both" a directory despite its size.
  const Case cases[] = {
      {"js/main.js", 0, 3, 1}, {"/js/main.js", 0, 3, 1}, {"//js//main.js", 0, 3, 1},
      {"js/", 0, 0, 2}, {"js//", 0, 0, 2}, {"js///", VN_QARC_ERR_NOT_FOUND, 0, 0},
      {"/", VN_QARC_ERR_NOT_FOUND, 0, 0}, {"///", VN_QARC_ERR_NOT_FOUND, 0, 0},
      {"JS", VN_QARC_ERR_NOT_FOUND, 0, 0}, {"./js", VN_QARC_ERR_NOT_FOUND, 0, 0}, {"js/.", 0, 1, 1},
      {"js/..", VN_QARC_ERR_NOT_FOUND, 0, 0}, {"js/main.js/x", VN_QARC_ERR_NOT_FOUND, 0, 0},
      {"missing", VN_QARC_ERR_NOT_FOUND, 0, 0}, {"dup", 0, 1, 1}, {"both", 0, 0, 2},
      {"", VN_QARC_ERR_NO_PATH, 0, 0},
  };
  for (const Case &c : cases) {
    // The 99 sentinel shows whether a failing call wrote to the record; failures must leave it
    // unchanged.
    QarcStat st{99, 99};
    EXPECT_EQ(vn_sdkcore_business_file_stat(h, c.path, &st), c.rc) << c.path;
    if (c.rc == 0) {
      EXPECT_EQ(st.size, c.size) << c.path;
      EXPECT_EQ(st.mode, c.mode) << c.path;
    } else {
      EXPECT_EQ(st.size, 99u) << "record written on failure: " << c.path;
    }
  }
}

TEST(QarcReader, RangeReads) {
  Handle h(fixture("worked_example.qarc"));
  ASSERT_NE(h.h, nullptr);
  // Offset 3 with capacity 10 on a 5-byte file: 2 bytes, the rest cleared.
  char buf[10];
  std::memset(buf, 'x', sizeof buf);
  uint32_t len = 10;
  ASSERT_EQ(vn_sdkcore_business_read(h, "index.html", buf, &len, 3), 0);
  EXPECT_EQ(len, 2u);
  // All ten bytes are compared: "<h1/>" from offset 3 gives "/>", and the eight unused bytes must
  // be zero rather than the 'x' fill.
  EXPECT_EQ(std::string(buf, 10), std::string("/>") + std::string(8, '\0'));
  int32_t rc = 0;
  // Offset 5 equals the 5-byte size and is refused with RANGE; offset 1 with capacity 2 below
  // returns "h1".
  read_entry(h, "index.html", 10, 5, &rc);
  EXPECT_EQ(rc, VN_QARC_ERR_RANGE);
  EXPECT_EQ(read_entry(h, "index.html", 0, 0), "");
  EXPECT_EQ(read_entry(h, "index.html", 2, 1), "h1");
  // A directory entry has no size, so reading it fails with NO_SIZE before any range check.
  read_entry(h, "js", 10, 0, &rc);
  EXPECT_EQ(rc, VN_QARC_ERR_NO_SIZE);
  char all[3];
  // read_all with a capacity exactly equal to the 3-byte entry succeeds.
  EXPECT_EQ(vn_sdkcore_business_read_all(h, "js/main.js", all, 3), 0);
  EXPECT_EQ(std::string(all, 3), "a=1");
}

TEST(QarcReader, StatusCodes) {
  TempDir t;
  write_package(t / "p.qarc", R"({"files":{"e":{"size":0,"offset":"8"},"f":{"size":5,"offset":"0"},)"
                              R"("nosize":{"offset":"0"},"nooffset":{"size":2}}})",
                kData);
  // A raw handle rather than Handle, because the test closes it explicitly after unlinking the
  // file.
  QarcHandle *h = vn_sdkcore_business_open((t / "p.qarc").c_str());
  ASSERT_NE(h, nullptr);
  QarcStat st;
  char buf[8];
  uint32_t len = 8;
  struct Case {
    const char *what;
    int32_t got;
    int32_t want;
  };
  // Each call runs while the array is built, before any check. The rows show that a zero-size
  // entry cannot be read whole (RANGE), that a missing offset is detected only on read (INDEX),
  // and that storing "/" is NOT_FOUND.
  const Case cases[] = {
      {"stat without handle", vn_sdkcore_business_file_stat(nullptr, "f", &st), VN_QARC_ERR_NO_HANDLE},
      {"read without handle", vn_sdkcore_business_read(nullptr, "f", buf, &len, 0), VN_QARC_ERR_NO_HANDLE},
      {"stat with null path", vn_sdkcore_business_file_stat(h, nullptr, &st), VN_QARC_ERR_NO_PATH},
      {"read with empty path", vn_sdkcore_business_read(h, "", buf, &len, 0), VN_QARC_ERR_NO_PATH},
      {"read of a missing entry", vn_sdkcore_business_read(h, "zz", buf, &len, 0), VN_QARC_ERR_NOT_FOUND},
      {"stat without size", vn_sdkcore_business_file_stat(h, "nosize", &st), VN_QARC_ERR_NO_SIZE},
      {"read of an empty file", vn_sdkcore_business_read_all(h, "e", buf, 8), VN_QARC_ERR_RANGE},
      {"read without offset", vn_sdkcore_business_read_all(h, "nooffset", buf, 8), VN_QARC_ERR_INDEX},
      {"store without handle", vn_sdkcore_business_store_file(nullptr, "f", "x"), VN_QARC_ERR_NO_HANDLE},
      {"store of a directory", vn_sdkcore_business_store_file(h, "/", "x"), VN_QARC_ERR_NOT_FOUND},
  };
  // Passing `c.what` names the failing row.
  for (const Case &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(vn_sdkcore_business_get_fs_json(nullptr, ""), nullptr);
  EXPECT_EQ(vn_sdkcore_business_get_fs_json(h, nullptr), nullptr);

  // The handle reads through the descriptor it opened: a package removed
  // from its directory keeps answering until close.
  ASSERT_EQ(::unlink((t / "p.qarc").c_str()), 0);
  // Reads, failed lookups and stat still work after the directory entry is gone.
  EXPECT_EQ(read_entry(h, "f"), kData.substr(0, 5));
  EXPECT_EQ(vn_sdkcore_business_read(h, "zz", buf, &len, 0), VN_QARC_ERR_NOT_FOUND);
  EXPECT_EQ(vn_sdkcore_business_file_stat(h, "f", &st), 0);
  EXPECT_EQ(vn_sdkcore_business_close(h), 0);
  // Closing a null handle is accepted and returns 0.
  EXPECT_EQ(vn_sdkcore_business_close(nullptr), 0);
}

// Packages made by hand that a reader must refuse or answer safely.
TEST(QarcReader, HostilePackagesGiveStatusNotCrash) {
  TempDir t;
  // A valid encrypted package; several cases below splice its header words or cut its bytes.
  const std::string good = package_bytes(kIndex, kData);
  struct Case {
    const char *what;
    std::string bytes;
    bool opens;
  };
  // The second header word counts the index plus 8, so 8 means an empty index and 7 is impossible.
  // A root that is an array or a number still opens but finds nothing. Words 0, 2 and 3 are not
  // checked on open.
  const Case cases[] = {
      {"empty file", "", false},
      {"7 bytes", good.substr(0, 7), false},
      {"header_size below 8", le32(0) + le32(7) + le32(0) + le32(0) + "{}", false},
      {"header_size 8 (empty index)", le32(0) + le32(8) + le32(0) + le32(0), false},
      {"index cut short", good.substr(0, 100), false},
      {"header_size near 4 GiB", le32(0) + le32(0xFFFFFFFFu) + le32(0) + le32(0) + "xx", false},
      {"not JSON", package_bytes("not json at all", ""), false},
      {"root is an array", package_bytes(R"([{"files":{}}])", kData), true},
      {"root is a number", package_bytes("42", kData), true},
      {"reserved fields set", le32(0xdeadbeef) + good.substr(4, 4) + le32(7) + le32(1) + good.substr(16), true},
  };
  for (const Case &c : cases) {
    write_file(t / "p.qarc", c.bytes);
    Handle h(t / "p.qarc");
    EXPECT_EQ(h.h != nullptr, c.opens) << c.what;
    if (h.h != nullptr) {
      QarcStat st;
      int32_t rc = vn_sdkcore_business_file_stat(h, "js/main.js", &st);
      // An opened hostile package may answer only with success or NOT_FOUND.
      EXPECT_TRUE(rc == 0 || rc == VN_QARC_ERR_NOT_FOUND) << c.what;
    }
  }

  // Hostile values inside a well-formed index.
  write_package(t / "v.qarc",
                R"({"files":{"neg":{"size":-5,"offset":"0"},"huge":{"size":1e300,"offset":"0"},)"
                R"("frac":{"size":1.5,"offset":"0"},"str":{"size":"5","offset":"0"},)"
                R"("badoff":{"size":2,"offset":"-1"},"numoff":{"size":2,"offset":0},)"
                R"("bigoff":{"size":2,"offset":"99999999999999999999999"},)"
                R"("past":{"size":4,"offset":"6"},"far":{"size":4,"offset":"4611686018427387904"},)"
                R"("notobj":5,"files":{"files":{"x":{"size":1,"offset":"0"}}},"arr":{"files":[{"size":1,"offset":"0"}]}}})",
                kData);
  Handle h(t / "v.qarc");
  ASSERT_NE(h.h, nullptr);
  struct Entry {
    const char *path;
    int32_t stat_rc;
    int32_t read_rc;
  };
  // Size must be a non-negative integer that fits, so a negative, huge, fractional or string size
  // fails stat. Offsets are checked only on read and must be decimal strings in range; a valid
  // offset whose bytes lie beyond the file fails with READ. A member named "files" is an ordinary
  // path component, and "arr", whose "files" is an array, stats as a directory but has no size to
  // read.
  const Entry entries[] = {
      {"neg", VN_QARC_ERR_INDEX, VN_QARC_ERR_INDEX}, {"huge", VN_QARC_ERR_INDEX, VN_QARC_ERR_INDEX},
      {"frac", VN_QARC_ERR_INDEX, VN_QARC_ERR_INDEX}, {"str", VN_QARC_ERR_INDEX, VN_QARC_ERR_INDEX},
      {"badoff", 0, VN_QARC_ERR_INDEX}, {"numoff", 0, VN_QARC_ERR_INDEX},
      {"bigoff", 0, VN_QARC_ERR_INDEX}, {"past", 0, VN_QARC_ERR_READ}, {"far", 0, VN_QARC_ERR_READ},
      {"notobj", VN_QARC_ERR_NO_SIZE, VN_QARC_ERR_NO_SIZE}, {"files/x", 0, 0},
      {"arr", 0, VN_QARC_ERR_NO_SIZE},
  };
  for (const Entry &e : entries) {
    QarcStat st;
    EXPECT_EQ(vn_sdkcore_business_file_stat(h, e.path, &st), e.stat_rc) << e.path;
    int32_t rc = 0;
    read_entry(h, e.path, 16, 0, &rc);
    EXPECT_EQ(rc, e.read_rc) << e.path;
  }
}

TEST(QarcReader, LargeDirectoryAndConcurrentReads) {
  // 100,000 entries in one directory, looked up and read from 4 threads
  // through one handle.
  TempDir t;
  // The version member precedes "files" in this index.
  std::string json = R"({"version":"0.0.1","files":{"d":{"files":{)";
  std::string data;
  const int kEntries = 100000;
  for (int i = 0; i < kEntries; ++i) {
    if (i != 0) json += ',';
    const std::string content = "c" + std::to_string(i);
    json += "\"f" + std::to_string(i) + "\":{\"size\":" + std::to_string(content.size()) +
            ",\"offset\":\"" + std::to_string(data.size()) + "\"}";
    data += content;
  }
  json += "}}}}";
  write_package(t / "big.qarc", json, data);
  Handle h(t / "big.qarc");
  ASSERT_NE(h.h, nullptr);
  std::vector<std::thread> threads;
  // Each thread increments only its own slot, and the counts are read only after join.
  std::vector<int> bad(4, 0);
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] {
      // Starting points 0 to 3 with stride 97 give disjoint sets of about 1,031 entries per
      // thread, all served by one shared handle.
      for (int i = k; i < kEntries; i += 97) {
        const std::string name = "d/f" + std::to_string(i);
        // A capacity of 16 exceeds the longest content, "c99999" at 6 bytes.
        if (read_entry(h, name.c_str(), 16) != "c" + std::to_string(i)) ++bad[k];
      }
    });
  }
  for (auto &th : threads) th.join();
  for (int k = 0; k < 4; ++k) EXPECT_EQ(bad[k], 0);
}
