// Packing trees and converting plain-index packages.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qarc_test_util.h"

using namespace qarc_test;

namespace {

std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  DIR *d = ::opendir(dir.c_str());
  while (const dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

// Every regular file and directory under `dir`, with file contents.
void snapshot(const std::string &dir, const std::string &rel, std::string &out) {
  for (const std::string &n : listing(dir)) {
    const std::string p = dir + "/" + n;
    struct stat st;
    ::lstat(p.c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out += "D " + rel + n + "\n";
      snapshot(p, rel + n + "/", out);
    } else if (S_ISREG(st.st_mode)) {
      out += "F " + rel + n + " " + read_file(p) + "\n";
    }
  }
}

std::string tree_of(const std::string &dir) {
  std::string s;
  snapshot(dir, "", s);
  return s;
}

}  // namespace

TEST(QarcWriter, WorkedExampleByteForByte) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "src").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((t / "src/js").c_str(), 0777), 0);
  write_file(t / "src/index.html", "<h1/>");
  write_file(t / "src/js/main.js", "a=1");
  ASSERT_EQ(vn_sdkcore_business_pack_all((t / "src").c_str(), (t / "out/p.qarc").c_str()), 0);
  const std::string got = read_file(t / "out/p.qarc");
  // The index follows the order in which the file system lists the names.
  std::string json = kIndex;
  std::string data = kData;
  if (listing(t / "src").front() == "js") {
    json = R"({"version":"0.0.1","files":{"js":{"files":{"main.js":{"size":3,"offset":"0"}}},)"
           R"("index.html":{"size":5,"offset":"3"}}})";
    data = "a=1<h1/>";
  } else {
    EXPECT_EQ(got, read_file(fixture("worked_example.qarc")));
  }
  ASSERT_EQ(got.size(), 196u);
  EXPECT_EQ(got.substr(0, 16), le32(0) + le32(180) + le32(0) + le32(172));
  EXPECT_EQ(decrypt_index(got.substr(16, 172)), json);
  EXPECT_EQ(got.substr(16, 172), encrypt_index(json));
  EXPECT_EQ(got.substr(188), data);
}

TEST(QarcWriter, RoundTripOfAnAwkwardTree) {
  TempDir t;
  const std::string src = t / "src";
  for (const char *d : {"", "/empty_dir", "/deep", "/deep/er", "/\xe4\xb8\xad\xe6\x96\x87", "/.hidden"}) {
    ASSERT_EQ(::mkdir((src + d).c_str(), 0777), 0);
  }
  write_file(src + "/empty1", "");
  write_file(src + "/empty2", "");
  write_file(src + "/deep/er/file.txt", std::string(20000, 'q') + "end");
  write_file(src + "/\xe4\xb8\xad\xe6\x96\x87/caf\xc3\xa9 \"q\\\".txt", "non-ascii");
  write_file(src + "/.hidden/x", "h");
  // A name that needs escaping, a link to a file, and links back up the tree.
  write_file(src + "/tab\tname", "t");
  ASSERT_EQ(::symlink("../empty1", (src + "/deep/link_to_file").c_str()), 0);
  ASSERT_EQ(::symlink("..", (src + "/deep/loop").c_str()), 0);
  ASSERT_EQ(::symlink("self", (src + "/self").c_str()), 0);
  // A path well beyond 255 characters.
  std::string longdir = src;
  for (int i = 0; i < 6; ++i) {
    longdir += "/" + std::string(60, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(longdir.c_str(), 0777), 0);
  }
  write_file(longdir + "/long.txt", "far down");

  // The destination inside the source is left out, even when an earlier
  // package lies there.
  const std::string pkg = src + "/self.qarc";
  write_file(pkg, "old package");
  testing::internal::CaptureStderr();
  ASSERT_EQ(vn_sdkcore_business_pack_all(src.c_str(), pkg.c_str()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to get file information for " + src + "/self\n"), std::string::npos);

  Handle h(pkg);
  ASSERT_NE(h.h, nullptr);
  EXPECT_EQ(read_entry(h, (longdir.substr(src.size() + 1) + "/long.txt").c_str()), "far down");
  EXPECT_EQ(json_of(h, "deep/loop"), R"({"files":{}})");
  EXPECT_EQ(json_of(h, "self.qarc"), "<null>");
  EXPECT_EQ(json_of(h, "empty_dir"), R"({"files":{}})");
  QarcStat s1, s2;
  ASSERT_EQ(vn_sdkcore_business_file_stat(h, "empty1", &s1), 0);
  EXPECT_EQ(s1.size, 0u);
  EXPECT_EQ(json_of(h, "deep/link_to_file"), R"({"size":0,"offset":)" +
                                                 json_of(h, "deep/link_to_file").substr(19));
  ASSERT_EQ(vn_sdkcore_business_file_stat(h, "deep/er/file.txt", &s2), 0);
  EXPECT_EQ(s2.size, 20003u);
  EXPECT_EQ(read_entry(h, "deep/er/file.txt", 3, 20000), "end");

  // Without the links, extraction recreates exactly the source tree.
  for (const char *link : {"/self.qarc", "/self", "/deep/loop", "/deep/link_to_file"}) {
    ASSERT_EQ(::unlink((src + link).c_str()), 0) << link;
  }
  ASSERT_EQ(vn_sdkcore_business_pack_all(src.c_str(), (t / "p2.qarc").c_str()), 0);
  ASSERT_EQ(vn_sdkcore_business_extract_all((t / "p2.qarc").c_str(), (t / "out").c_str()), 0);
  EXPECT_EQ(tree_of(t / "out"), tree_of(src));
  EXPECT_NE(tree_of(src).find("D empty_dir\n"), std::string::npos);
}

TEST(QarcWriter, PackFailuresLeaveNothingBehind) {
  TempDir t;
  const std::string src = t / "src";
  ASSERT_EQ(::mkdir(src.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((src + "/only_dirs").c_str(), 0777), 0);
  // No file in the tree, or no tree at all: -1001 and nothing created.
  EXPECT_EQ(vn_sdkcore_business_pack_all(src.c_str(), (t / "new/p.qarc").c_str()), VN_QARC_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_pack_all((t / "missing").c_str(), (t / "new/p.qarc").c_str()), VN_QARC_ERR_OPEN);
  EXPECT_FALSE(exists(t / "new"));

  // A file that grows between the walk and the copy (a kernel file reports
  // size 0 and then has content) fails the pack, and an existing package at
  // the destination survives.
  write_file(src + "/a", "aaa");
  ASSERT_EQ(::symlink("/proc/self/status", (src + "/grows").c_str()), 0);
  write_file(t / "dest.qarc", "previous");
  EXPECT_EQ(vn_sdkcore_business_pack_all(src.c_str(), (t / "dest.qarc").c_str()), VN_QARC_ERR_READ);
  EXPECT_EQ(read_file(t / "dest.qarc"), "previous");
  EXPECT_EQ(listing(t.path).size(), 2u) << "no temporary file left";
  // A destination that names a directory.
  ASSERT_EQ(::unlink((src + "/grows").c_str()), 0);
  EXPECT_EQ(vn_sdkcore_business_pack_all(src.c_str(), (t / "new/").c_str()), VN_QARC_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_pack_all(src.c_str(), src.c_str()), VN_QARC_ERR_OPEN);
  EXPECT_EQ(listing(src).size(), 2u);
}

TEST(QarcWriter, ConvertKeepsEntriesAndDataRegion) {
  TempDir t;
  const std::string json = R"({"version":"9.9",  "files": {"index.html":{"size":5,"offset":"0"},)"
                           R"( "js":{"files":{"main.js":{"size":3.0,"offset":"5"}}}}}  trailing)";
  write_package(t / "plain.qarc", json, kData + "tail", true);
  ASSERT_EQ(vn_sdkcore_business_convert((t / "plain.qarc").c_str(), (t / "a/b/enc.qarc").c_str()), 0);
  const std::string got = read_file(t / "a/b/enc.qarc");
  const std::string want_json = R"({"version":"9.9","files":{"index.html":{"size":5,"offset":"0"},)"
                                R"("js":{"files":{"main.js":{"size":3,"offset":"5"}}}}})";
  EXPECT_EQ(got, package_bytes(want_json, kData + "tail"));
  Handle h(t / "a/b/enc.qarc");
  ASSERT_NE(h.h, nullptr);
  EXPECT_EQ(read_entry(h, "js/main.js"), "a=1");

  // The golden plain package converts into the golden encrypted one, also
  // in place.
  write_file(t / "inplace.qarc", read_file(fixture("worked_example_plain.qarc")));
  ASSERT_EQ(vn_sdkcore_business_convert((t / "inplace.qarc").c_str(), (t / "inplace.qarc").c_str()), 0);
  EXPECT_EQ(read_file(t / "inplace.qarc"), read_file(fixture("worked_example.qarc")));

  // Loader failures.
  EXPECT_EQ(vn_sdkcore_business_convert((t / "missing").c_str(), (t / "x").c_str()), VN_QARC_ERR_OPEN);
  write_package(t / "bad.qarc", "{not json", kData, true);
  EXPECT_EQ(vn_sdkcore_business_convert((t / "bad.qarc").c_str(), (t / "x").c_str()), VN_QARC_ERR_INDEX);
  // An index that is not an object: an encrypted package given as plain
  // (its base64 text starting with a digit) must not convert into a package
  // whose index is a bare number.
  write_package(t / "number.qarc", "3KLgGvnPWUM8SKHQaHD2Jw==", kData, true);
  EXPECT_EQ(vn_sdkcore_business_convert((t / "number.qarc").c_str(), (t / "x").c_str()), VN_QARC_ERR_INDEX);
  write_file(t / "short.qarc", le32(0) + le32(500) + le32(0) + le32(0) + "{}");
  EXPECT_EQ(vn_sdkcore_business_convert((t / "short.qarc").c_str(), (t / "x").c_str()), VN_QARC_ERR_READ);
  EXPECT_FALSE(exists(t / "x"));
}
