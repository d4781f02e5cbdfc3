// Outputs of the package store are whole or absent: a package that shrinks
// under an open handle never yields zeros in place of its bytes, a store
// that fails leaves the old destination as it was, and packing writes only
// over regular files (through a symbolic link to one).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>

#include "qarc_test_util.h"
#include "support/in_child.h"

using namespace qarc_test;

namespace {

std::string random_bytes(std::size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(rng() | 1);  // never a zero byte
  return s;
}

// Names in `dir` other than the ones listed: what a failed write left.
std::vector<std::string> strays(const std::string &dir, std::vector<std::string> known) {
  std::vector<std::string> out;
  DIR *d = ::opendir(dir.c_str());
  while (const dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
  }
  ::closedir(d);
  return out;
}

}  // namespace

// The package file is cut after open, inside or at the start of an entry:
// every copy path reports -1002, stores leave the old destination byte for
// byte, and extraction leaves no file. Sizes on both sides of the length
// from which copies skip holes.
TEST(QarcShrunk, CopiesFailAndLeaveNoZeros) {
  for (const std::size_t size : {std::size_t{200} << 10, std::size_t{3} << 20}) {
    for (const double keep : {0.5, 0.0}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, cut at " + std::to_string(keep));
      TempDir t;
      const std::string content = random_bytes(size, static_cast<uint32_t>(size));
      const std::string json =
          R"({"files":{"big":{"size":)" + std::to_string(size) + R"(,"offset":"0"}}})";
      const std::string pkg = t / "p.qarc";
      write_package(pkg, json, content);
      Handle h(pkg);
      ASSERT_NE(h.h, nullptr);
      const std::string whole = read_file(pkg);
      const auto cut = whole.size() - size + static_cast<std::size_t>(size * keep);
      ASSERT_EQ(::truncate(pkg.c_str(), static_cast<off_t>(cut)), 0);

      write_file(t / "old", "the previous content");
      EXPECT_EQ(vn_sdkcore_business_store_file(h, "big", (t / "old").c_str()), VN_QARC_ERR_READ);
      EXPECT_EQ(read_file(t / "old"), "the previous content");
      EXPECT_EQ(vn_sdkcore_business_store_file(h, "big", (t / "new").c_str()), VN_QARC_ERR_READ);
      EXPECT_EQ(vn_sdkcore_business_extract_handle(h, (t / "x").c_str()), VN_QARC_ERR_READ);
      EXPECT_FALSE(exists(t / "x/big"));
      EXPECT_EQ(strays(t.path, {"p.qarc", "old", "x"}), std::vector<std::string>{});
      // The whole package again: the same handle copies it all.
      write_file(pkg, whole);
      EXPECT_EQ(vn_sdkcore_business_store_file(h, "big", (t / "old").c_str()), 0);
      EXPECT_EQ(read_file(t / "old"), content);
    }
  }
}

// Packing and converting onto something that is not a regular file is
// refused with -1001 and leaves it as it was; through a symbolic link to a
// regular file the link stays and its target gets the package.
TEST(QarcPackDestination, OnlyRegularFilesAreReplaced) {
  struct Case {
    const char *what;
    void (*plant)(const std::string &dest);
    int32_t want;
  };
  const Case cases[] = {
      {"fifo", [](const std::string &d) { ASSERT_EQ(::mkfifo(d.c_str(), 0666), 0); },
       VN_QARC_ERR_OPEN},
      {"link to a device",
       [](const std::string &d) { ASSERT_EQ(::symlink("/dev/null", d.c_str()), 0); },
       VN_QARC_ERR_OPEN},
      {"link to a fifo",
       [](const std::string &d) {
         ASSERT_EQ(::mkfifo((d + ".fifo").c_str(), 0666), 0);
         ASSERT_EQ(::symlink("current.qarc.fifo", d.c_str()), 0);
       },
       VN_QARC_ERR_OPEN},
      {"directory", [](const std::string &d) { ASSERT_EQ(::mkdir(d.c_str(), 0777), 0); },
       VN_QARC_ERR_OPEN},
      {"link to a file",
       [](const std::string &d) {
         ::mkdir((d + ".d").c_str(), 0777);
         write_file(d + ".d/v3.qarc", "old package");
         ASSERT_EQ(::symlink("current.qarc.d/v3.qarc", d.c_str()), 0);
       },
       0},
      {"link to a link to a missing file",
       [](const std::string &d) {
         ASSERT_EQ(::symlink("current.qarc.mid", d.c_str()), 0);
         ASSERT_EQ(::symlink("current.qarc.new", (d + ".mid").c_str()), 0);
       },
       0},
  };
  for (const bool packing : {true, false}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(packing ? "pack: " : "convert: ") + c.what);
      TempDir t;
      ::mkdir((t / "src").c_str(), 0777);
      write_file(t / "src/a", "alpha");
      write_package(t / "plain.qarc", kIndex, kData, true);
      const std::string dest = t / "current.qarc";
      c.plant(dest);
      struct stat before;
      ASSERT_EQ(::lstat(dest.c_str(), &before), 0);
      const std::string src = packing ? t / "src" : t / "plain.qarc";
      const auto run = [&] {
        return packing ? vn_sdkcore_business_pack_all(src.c_str(), dest.c_str())
                       : vn_sdkcore_business_convert(src.c_str(), dest.c_str());
      };
      const std::optional<int32_t> rc = returns_in_child(run);
      ASSERT_TRUE(rc.has_value()) << "blocked";
      EXPECT_EQ(*rc, c.want);
      struct stat after;
      ASSERT_EQ(::lstat(dest.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (c.want != 0) continue;
      Handle h(dest);  // through the link
      ASSERT_NE(h.h, nullptr);
      EXPECT_EQ(read_entry(h, packing ? "a" : "js/main.js"), packing ? "alpha" : "a=1");
    }
  }
}

// A member name with a zero byte cannot be written back as it was read (the
// JSON parser keeps it cut at that byte): convert refuses it as the reader
// of an encrypted index does, and writes nothing.
TEST(QarcConvert, RefusesNamesWithAZeroByte) {
  const std::string cases[] = {
      R"({"files":{"payload.sh\u0000.txt":{"size":3,"offset":"0"}}})",
      R"({"files":{"d":{"files":{"a\u0000":{"size":3,"offset":"0"}}}}})",
      R"({"files":{"d\u0000x":{"files":{}}}})",
  };
  for (const std::string &json : cases) {
    SCOPED_TRACE(json);
    TempDir t;
    write_package(t / "plain.qarc", json, kData, true);
    write_package(t / "enc.qarc", json, kData);
    EXPECT_EQ(vn_sdkcore_business_extract_all((t / "enc.qarc").c_str(), (t / "x").c_str()),
              VN_QARC_ERR_INDEX);
    EXPECT_EQ(vn_sdkcore_business_convert((t / "plain.qarc").c_str(), (t / "out.qarc").c_str()),
              VN_QARC_ERR_INDEX);
    EXPECT_FALSE(exists(t / "out.qarc"));
  }
}
