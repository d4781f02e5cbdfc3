// Damaged packages and hostile destinations: nothing damaged passes as good,
// and no output is ever written over its own input or into something that is
// not a regular file.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/temp_file.h"
#include "qarc_test_util.h"

using namespace qarc_test;

namespace {

std::vector<std::string> names_in(const std::string &dir) {
  std::vector<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (const dirent *e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.push_back(e->d_name);
      }
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Entries whose content passes the end of the package: stat still answers,
// every read fails with -1002 before the caller's buffer is touched (so a
// size from file_size may size an allocation), and extraction stops at the
// entry with -1002, creating nothing for it and leaving a file already at
// its name as it was. The 4 GiB claim is a 172-byte package whose index
// promises 4,294,967,294 bytes.
TEST(QarcDamaged, EntriesPastTheEndFailEveryReadAndExtraction) {
  TempDir t;
  struct Case {
    const char *json;
    uint32_t stat_size;
  };
  const Case cases[] = {
      {R"({"files":{"ok":{"size":2,"offset":"0"},"bad":{"size":7,"offset":"2"}}})", 7},
      {R"({"files":{"ok":{"size":2,"offset":"0"},"bad":{"size":1,"offset":"8"}}})", 1},
      {R"({"files":{"ok":{"size":2,"offset":"0"},"bad":{"size":4294967294,"offset":"0"}}})",
       4294967294u},
      {R"({"files":{"ok":{"size":2,"offset":"0"},"bad":{"size":2,"offset":"4611686018427387904"}}})",
       2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.json);
    write_package(t / "p.qarc", c.json, kData);
    Handle h(t / "p.qarc");
    ASSERT_NE(h.h, nullptr);
    QarcStat st{};
    EXPECT_EQ(vn_sdkcore_business_file_stat(h, "bad", &st), 0);
    EXPECT_EQ(st.size, c.stat_size);
    EXPECT_NE(json_of(h, "bad"), "<null>");

    uint64_t size = 77;
    EXPECT_EQ(vn_sdkcore_business_file_size(h, "bad", &size), -1002);
    EXPECT_EQ(size, 77u);
    std::string buf(16, '\x55');
    uint32_t len = 16;
    EXPECT_EQ(vn_sdkcore_business_read(h, "bad", buf.data(), &len, 0), -1002);
    EXPECT_EQ(vn_sdkcore_business_read_all(h, "bad", buf.data(), 16), -1002);
    uint64_t got = 77;
    EXPECT_EQ(vn_sdkcore_business_read_range(h, "bad", 0, buf.data(), 16, &got), -1002);
    EXPECT_EQ(got, 77u);
    EXPECT_EQ(buf, std::string(16, '\x55'));
    EXPECT_EQ(read_entry(h, "ok"), "<h");

    ::mkdir((t / "out").c_str(), 0777);
    write_file(t / "out/bad", "kept");
    EXPECT_EQ(vn_sdkcore_business_extract_all((t / "p.qarc").c_str(), (t / "out").c_str()),
              -1002);
    EXPECT_EQ(vn_sdkcore_business_extract_handle(h, (t / "out2").c_str()), -1002);
    EXPECT_EQ(read_file(t / "out/ok"), "<h");
    EXPECT_EQ(read_file(t / "out/bad"), "kept");
    EXPECT_EQ(names_in(t / "out2"), std::vector<std::string>{"ok"});
    EXPECT_EQ(vn_sdkcore_business_store_file(h, "bad", (t / "stored").c_str()), -1002);
    EXPECT_FALSE(exists(t / "stored"));
  }
}

// Outputs that are the package itself, under its own name, a hard link or a
// symbolic link: store_file and extraction refuse with -1001 and the package
// keeps every byte.
TEST(QarcOutputs, NeverWrittenOverThePackage) {
  TempDir t;
  ::mkdir((t / "dir").c_str(), 0777);
  // The package sits in the extraction destination and holds an entry with
  // its own name.
  const std::string json = R"({"files":{"a":{"size":2,"offset":"0"},"p.qarc":{"size":3,"offset":"5"}}})";
  const std::string pkg = t / "dir/p.qarc";
  write_package(pkg, json, kData);
  const std::string original = read_file(pkg);
  ASSERT_EQ(::link(pkg.c_str(), (t / "hard").c_str()), 0);
  ASSERT_EQ(::symlink(pkg.c_str(), (t / "soft").c_str()), 0);

  Handle h(pkg);
  ASSERT_NE(h.h, nullptr);
  for (const std::string dest : {pkg, t / "hard", t / "soft", t / "dir/../dir/p.qarc"}) {
    EXPECT_EQ(vn_sdkcore_business_store_file(h, "p.qarc", dest.c_str()), -1001) << dest;
    EXPECT_EQ(read_file(pkg), original) << dest;
  }
  EXPECT_EQ(vn_sdkcore_business_extract_all(pkg.c_str(), (t / "dir").c_str()), -1001);
  EXPECT_EQ(read_file(pkg), original);
  EXPECT_EQ(read_file(t / "dir/a"), "<h");
  EXPECT_EQ(vn_sdkcore_business_extract_handle(h, (t / "dir").c_str()), -1001);
  EXPECT_EQ(read_file(pkg), original);
  // A hard link to the package under the entry's name elsewhere.
  ::mkdir((t / "other").c_str(), 0777);
  ASSERT_EQ(::link(pkg.c_str(), (t / "other/p.qarc").c_str()), 0);
  EXPECT_EQ(vn_sdkcore_business_extract_handle(h, (t / "other").c_str()), -1001);
  EXPECT_EQ(read_file(pkg), original);
  // The same entry stored anywhere else is written.
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "p.qarc", (t / "copy").c_str()), 0);
  EXPECT_EQ(read_file(t / "copy"), "a=1");
}

// Something other than a regular file at an output's name: extraction and
// store_file refuse at once with -1001 (never waiting on a FIFO with no
// reader), and leave it as it was.
TEST(QarcOutputs, OnlyRegularFilesAreWritten) {
  TempDir t;
  write_package(t / "p.qarc", R"({"files":{"f":{"size":3,"offset":"5"}}})", kData);
  Handle h(t / "p.qarc");
  ASSERT_NE(h.h, nullptr);
  struct Case {
    const char *what;
    void (*plant)(const std::string &path);
  };
  const Case cases[] = {
      {"fifo", [](const std::string &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"link to a file",
       [](const std::string &p) {
         write_file(p + ".target", "target");
         ASSERT_EQ(::symlink((p + ".target").c_str(), p.c_str()), 0);
       }},
      {"link to a device",
       [](const std::string &p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); }},
      {"directory", [](const std::string &p) { ASSERT_EQ(::mkdir(p.c_str(), 0777), 0); }},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = t / ("d" + std::to_string(n++));
    ::mkdir(dir.c_str(), 0777);
    c.plant(dir + "/f");
    struct stat before;
    ASSERT_EQ(::lstat((dir + "/f").c_str(), &before), 0);
    EXPECT_EQ(vn_sdkcore_business_extract_all((t / "p.qarc").c_str(), dir.c_str()), -1001);
    EXPECT_EQ(vn_sdkcore_business_extract_handle(h, dir.c_str()), -1001);
    EXPECT_EQ(vn_sdkcore_business_store_file(h, "f", (dir + "/f").c_str()), -1001);
    struct stat after;
    ASSERT_EQ(::lstat((dir + "/f").c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    if (exists(dir + "/f.target")) EXPECT_EQ(read_file(dir + "/f.target"), "target");
  }
}

// A name twice in one directory: extraction writes the first occurrence,
// the one reads resolve, and skips the rest, for files and directories.
TEST(QarcDuplicates, ExtractionKeepsTheFirstOccurrenceAsReadsDo) {
  TempDir t;
  write_package(t / "p.qarc",
                R"({"files":{"f":{"size":2,"offset":"0"},"d":{"files":{"x":{"size":1,"offset":"2"}}},)"
                R"("f":{"size":3,"offset":"5"},"d":{"files":{"y":{"size":1,"offset":"3"}}},)"
                R"("d":{"size":1,"offset":"4"}}})",
                kData);
  Handle h(t / "p.qarc");
  ASSERT_NE(h.h, nullptr);
  ASSERT_EQ(vn_sdkcore_business_extract_handle(h, (t / "out").c_str()), 0);
  EXPECT_EQ(read_file(t / "out/f"), read_entry(h, "f"));
  EXPECT_EQ(read_file(t / "out/f"), "<h");
  EXPECT_EQ(names_in(t / "out/d"), std::vector<std::string>{"x"});
  EXPECT_EQ(read_file(t / "out/d/x"), read_entry(h, "d/x"));
  ASSERT_EQ(vn_sdkcore_business_extract_all((t / "p.qarc").c_str(), (t / "out2").c_str()), 0);
  EXPECT_EQ(read_file(t / "out2/f"), "<h");
  EXPECT_EQ(names_in(t / "out2/d"), std::vector<std::string>{"x"});
}

// Packing and reading agree on one nesting limit: a tree at the limit packs
// and reads back; one level more fails with -3009 and leaves nothing.
TEST(QarcDepth, PackingStopsAtTheLimitTheReaderAccepts) {
  TempDir t;
  for (const int levels : {VN_QARC_MAX_DEPTH, VN_QARC_MAX_DEPTH + 1}) {
    SCOPED_TRACE(levels);
    const std::string src = t / ("src" + std::to_string(levels));
    std::string dir = src;
    std::string entry;
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    for (int i = 0; i < levels; ++i) {
      dir += "/d";
      entry += "d/";
      ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    }
    write_file(dir + "/deep", "bottom");
    entry += "deep";
    const std::string dest = t / ("p" + std::to_string(levels) + ".qarc");
    const int32_t rc = vn_sdkcore_business_pack_all(src.c_str(), dest.c_str());
    if (levels > VN_QARC_MAX_DEPTH) {
      EXPECT_EQ(rc, VN_QARC_ERR_TOO_DEEP);
      EXPECT_FALSE(exists(dest));
      continue;
    }
    ASSERT_EQ(rc, 0);
    Handle h(dest);
    ASSERT_NE(h.h, nullptr);
    EXPECT_EQ(read_entry(h, entry.c_str()), "bottom");
  }
  for (const std::string &name : names_in(t.path)) {
    EXPECT_EQ(name.find(".qarc-"), std::string::npos) << name;
  }
}

// A pack killed part-way leaves no temporary file where the file system
// offers unnamed files: the child kills itself at the first progress report,
// after the package's index and some content are written.
TEST(QarcWriterKilled, LeavesNoTemporaryFile) {
  TempDir t;
  {
    vn::common::TempFile probe;
    ASSERT_TRUE(probe.create((t / "probe").c_str(), ".x-",
                             vn::common::TempFile::Naming::kUnnamedIfSupported));
    if (!probe.unnamed()) GTEST_SKIP() << "no unnamed files on the scratch file system";
  }
  ::mkdir((t / "src").c_str(), 0777);
  write_file(t / "src/big", std::string(1 << 20, 'b'));
  write_file(t / "src/small", "s");
  ::mkdir((t / "out").c_str(), 0777);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    vn_sdkcore_business_pack_all_progress(
        (t / "src").c_str(), (t / "out/p.qarc").c_str(),
        [](uint64_t, uint64_t, void *) { ::raise(SIGKILL); }, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(names_in(t / "out"), std::vector<std::string>{});
}
