// Whole extraction and single-entry store.
#include <gtest/gtest.h>

#include "qarc_test_util.h"

using namespace qarc_test;

TEST(QarcExtract, WorkedExampleAndDestinationForms) {
  TempDir t;
  // The destination may end in one or more slashes; each form must give the same tree.
  for (const char *dest : {"out", "out2/", "out3//"}) {
    ASSERT_EQ(vn_sdkcore_business_extract_all(fixture("worked_example.qarc").c_str(),
                                              (t / dest).c_str()),
              0);
    // Cuts at the first '/', so "out3//" names the directory "out3".
    const std::string base = t / std::string(dest).substr(0, std::string(dest).find('/'));
    EXPECT_EQ(read_file(base + "/index.html"), "<h1/>");
    EXPECT_EQ(read_file(base + "/js/main.js"), "a=1");
  }
  // A missing parent: the first file fails; only empty directories: 0 and
  // nothing made.
  EXPECT_EQ(vn_sdkcore_business_extract_all(fixture("worked_example.qarc").c_str(),
                                            (t / "no/such/out").c_str()),
            VN_QARC_ERR_OPEN);
  // A package of nested empty directories and no data: extraction returns 0 and creates neither
  // the directories nor the missing parents.
  write_package(t / "dirs.qarc", R"({"files":{"a":{"files":{"b":{"files":{}}}}}})", "");
  EXPECT_EQ(vn_sdkcore_business_extract_all((t / "dirs.qarc").c_str(), (t / "no/x").c_str()), 0);
  EXPECT_FALSE(exists(t / "no"));
  // Loader failures come first.
  EXPECT_EQ(vn_sdkcore_business_extract_all((t / "missing.qarc").c_str(), (t / "o").c_str()), VN_QARC_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_extract_all(fixture("worked_example_plain.qarc").c_str(),
                                            (t / "o").c_str()),
            VN_QARC_ERR_INDEX);
}

TEST(QarcExtract, ShortPackageAndEmptyFiles) {
  TempDir t;
  // "cut" asks for 100 bytes from offset 2, past the end of kData, while "empty" needs none.
  write_package(t / "p.qarc",
                R"({"files":{"empty":{"size":0,"offset":"0"},"cut":{"size":100,"offset":"2"}}})",
                kData);
  // The entry that passes the end of the package fails the extraction and
  // leaves no file; the entries before it are written.
  ASSERT_EQ(vn_sdkcore_business_extract_all((t / "p.qarc").c_str(), (t / "out").c_str()), -1002);
  // "empty" is written as a zero-length file before "cut" fails with -1002.
  EXPECT_TRUE(exists(t / "out/empty"));
  EXPECT_EQ(read_file(t / "out/empty"), "");
  EXPECT_FALSE(exists(t / "out/cut"));
}

// Entry names that would leave the destination stop the extraction before
// the entry is written; reading the same package through a handle works.
TEST(QarcExtract, RefusesNamesThatLeaveTheDestination) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "sub").c_str(), 0777), 0);
  const char *names[] = {"", ".", "..", "../escape", "a/b", "/abs", "z\\u0000ero"};
  for (const char *name : names) {
    const std::string json = std::string(R"({"files":{"ok":{"size":1,"offset":"0"},")") + name +
                             R"(":{"size":3,"offset":"0"}}})";
    write_package(t / "p.qarc", json, kData);
    const std::string out = t / "sub/out";
    EXPECT_EQ(vn_sdkcore_business_extract_all((t / "p.qarc").c_str(), out.c_str()), VN_QARC_ERR_INDEX) << name;
    // "ok" comes before the bad name and is written, so the refusal happens per entry, not before
    // extraction starts.
    EXPECT_TRUE(exists(out + "/ok")) << name;
    EXPECT_FALSE(exists(t / "escape")) << name;
    EXPECT_FALSE(exists(t / "sub/a")) << name;
    // Opening by handle and reading "ok" still works on the same package, so the refusal belongs
    // to extraction and not to the loader.
    Handle h(t / "p.qarc");
    ASSERT_NE(h.h, nullptr) << name;
    EXPECT_EQ(read_entry(h, "ok"), "<") << name;
  }
  // The same through a directory entry, and a zero byte in a name that only
  // escapes through its cut form.
  write_package(t / "d.qarc", R"({"files":{"d":{"files":{"..":{"files":{"x":{"size":1,"offset":"0"}}}}}}})", kData);
  EXPECT_EQ(vn_sdkcore_business_extract_all((t / "d.qarc").c_str(), (t / "o2").c_str()), VN_QARC_ERR_INDEX);
  EXPECT_FALSE(exists(t / "x"));
  // A root without "files" would be written over the destination itself.
  write_package(t / "r.qarc", R"({"size":3,"offset":"0"})", kData);
  EXPECT_EQ(vn_sdkcore_business_extract_all((t / "r.qarc").c_str(), (t / "o3").c_str()), VN_QARC_ERR_INDEX);
  EXPECT_FALSE(exists(t / "o3"));
  // Missing or hostile sizes and offsets.
  for (const char *entry : {R"({"offset":"0"})", R"({"size":-1,"offset":"0"})", R"({"size":3})",
                            R"({"size":3,"offset":"x"})"}) {
    write_package(t / "s.qarc", std::string(R"({"files":{"f":)") + entry + "}}", kData);
    EXPECT_EQ(vn_sdkcore_business_extract_all((t / "s.qarc").c_str(), (t / "o4").c_str()), VN_QARC_ERR_INDEX)
        << entry;
    EXPECT_FALSE(exists(t / "o4/f")) << entry;
  }
}

TEST(QarcExtract, NeverFollowsLinksInsideTheDestination) {
  TempDir t;
  ASSERT_EQ(::mkdir((t / "out").c_str(), 0777), 0);
  ASSERT_EQ(::mkdir((t / "elsewhere").c_str(), 0777), 0);
  write_file(t / "victim", "keep");
  // index.html in the destination is already a symlink to a file outside it; extraction fails with
  // VN_QARC_ERR_OPEN rather than writing through it.
  ASSERT_EQ(::symlink((t / "victim").c_str(), (t / "out/index.html").c_str()), 0);
  ASSERT_EQ(::symlink((t / "elsewhere").c_str(), (t / "out/js").c_str()), 0);
  EXPECT_EQ(vn_sdkcore_business_extract_all(fixture("worked_example.qarc").c_str(),
                                            (t / "out").c_str()),
            VN_QARC_ERR_OPEN);
  EXPECT_EQ(read_file(t / "victim"), "keep");
  // With the file link gone, the directory link "js" is met next and is refused the same way,
  // leaving "elsewhere" empty.
  ASSERT_EQ(::unlink((t / "out/index.html").c_str()), 0);
  EXPECT_EQ(vn_sdkcore_business_extract_all(fixture("worked_example.qarc").c_str(),
                                            (t / "out").c_str()),
            VN_QARC_ERR_OPEN);
  EXPECT_FALSE(exists(t / "elsewhere/main.js"));
}

TEST(QarcExtract, StoreFile) {
  TempDir t;
  write_package(t / "p.qarc",
                R"({"files":{"empty":{"size":0,"offset":"0"},"f":{"size":5,"offset":"0"},)"
                R"("cut":{"size":9,"offset":"0"},"d":{"files":{}}}})",
                kData);
  Handle h(t / "p.qarc");
  ASSERT_NE(h.h, nullptr);
  // Missing parent directories of the target are created; "f" is 5 bytes from offset 0, which
  // reads "<h1/>".
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "f", (t / "out/a/b.txt").c_str()), 0);
  EXPECT_EQ(read_file(t / "out/a/b.txt"), "<h1/>");
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "d", (t / "x").c_str()), VN_QARC_ERR_NOT_FILE);
  // A zero-size entry gives VN_QARC_ERR_RANGE before any parent directory is made, so "e" never
  // appears.
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "empty", (t / "e/x").c_str()), VN_QARC_ERR_RANGE);
  // "cut" needs 9 bytes that kData does not hold: VN_QARC_ERR_READ, and no file "c/x" is left.
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "cut", (t / "c/x").c_str()), VN_QARC_ERR_READ);
  EXPECT_FALSE(exists(t / "e"));
  EXPECT_FALSE(exists(t / "c/x"));
  // A target ending in '/' has no file name: the parent "slash" is created, but the open fails and
  // "slash/dir" is never made.
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "f", (t / "slash/dir/").c_str()), VN_QARC_ERR_OPEN);
  EXPECT_TRUE(exists(t / "slash/dir") == false && exists(t / "slash"));
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "missing", (t / "m").c_str()), VN_QARC_ERR_NOT_FOUND);
}
