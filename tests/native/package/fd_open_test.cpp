// Packages opened by descriptor range: a package stored uncompressed inside
// a zip (built by Python's zipfile, tests/data/package/make_bundle.py), the
// way an application bundle holds its resources, read through the zip's
// descriptor; and the one-descriptor-per-handle rule for every handle.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "qarc_test_util.h"

using namespace qarc_test;

namespace {

struct Range {
  uint64_t offset = 0;
  uint64_t length = 0;
};

Range bundle_range() {
  Range r;
  std::FILE *f = std::fopen(fixture("bundle.range").c_str(), "r");
  EXPECT_NE(f, nullptr);
  if (f == nullptr) return r;
  unsigned long long o = 0, l = 0;
  EXPECT_EQ(std::fscanf(f, "%llu %llu", &o, &l), 2);
  std::fclose(f);
  r.offset = o;
  r.length = l;
  return r;
}

// Owns a handle opened by descriptor range; the caller's descriptor is
// closed right after the open, as a caller may.
struct FdHandle {
  QarcHandle *h = nullptr;
  FdHandle(const std::string &path, uint64_t offset, uint64_t length) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    h = vn_sdkcore_business_open_fd(fd, offset, length);
    ::close(fd);
  }
  ~FdHandle() { vn_sdkcore_business_close(h); }
  FdHandle(const FdHandle &) = delete;
  FdHandle &operator=(const FdHandle &) = delete;
  operator QarcHandle *() const { return h; }
};

// Every regular file under `dir`, by relative path, with its content.
std::map<std::string, std::string> tree_of(const std::string &dir) {
  std::map<std::string, std::string> files;
  struct Walker {
    std::map<std::string, std::string> &out;
    std::string root;
    void walk(const std::string &rel) {
      const std::string full = rel.empty() ? root : root + "/" + rel;
      DIR *d = ::opendir(full.c_str());
      if (d == nullptr) return;
      while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string sub = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (::lstat((root + "/" + sub).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
          walk(sub);
        } else {
          out[sub] = S_ISREG(st.st_mode) ? read_file(root + "/" + sub) : "<not a file>";
        }
      }
      ::closedir(d);
    }
  };
  Walker{files, dir}.walk("");
  return files;
}

// Every answer of a handle that the package's content decides.
struct Answers {
  std::string listing, index_json, main_json;
  int32_t stat_rc = 0, dir_stat_rc = 0, size_rc = 0;
  uint32_t stat_size = 0, stat_mode = 0, dir_mode = 0;
  uint64_t size = 0;
  std::string whole, middle, range_tail;
  std::map<std::string, std::string> extracted, stored;
  int32_t extract_rc = 0, store_rc = 0;

  bool operator==(const Answers &) const = default;
};

Answers answers_of(QarcHandle *h, const TempDir &t, const std::string &tag) {
  Answers a;
  a.listing = json_of(h, "");
  a.index_json = json_of(h, "index.html");
  a.main_json = json_of(h, "js/main.js");
  QarcStat st{};
  a.stat_rc = vn_sdkcore_business_file_stat(h, "index.html", &st);
  a.stat_size = st.size;
  a.stat_mode = st.mode;
  a.dir_stat_rc = vn_sdkcore_business_file_stat(h, "js", &st);
  a.dir_mode = st.mode;
  a.size_rc = vn_sdkcore_business_file_size(h, "js/main.js", &a.size);
  a.whole = read_entry(h, "index.html");
  a.middle = read_entry(h, "index.html", 2, 1);
  char buf[16];
  uint64_t got = 0;
  const int32_t rc = vn_sdkcore_business_read_range(h, "js/main.js", 1, buf, sizeof buf, &got);
  a.range_tail = rc == 0 ? std::string(buf, got) : "<" + std::to_string(rc) + ">";
  a.extract_rc = vn_sdkcore_business_extract_handle(h, (t / ("x-" + tag)).c_str());
  a.extracted = tree_of(t / ("x-" + tag));
  a.store_rc = vn_sdkcore_business_store_file(h, "js/main.js", (t / ("s-" + tag + "/m")).c_str());
  a.stored = tree_of(t / ("s-" + tag));
  return a;
}

}  // namespace

// Stat, read, list, store and extract through the zip's descriptor equal the
// same package opened by path, and give its known content.
TEST(QarcOpenFd, PackageInsideAZipAnswersAsTheSamePackageByPath) {
  TempDir t;
  const Range r = bundle_range();
  ASSERT_EQ(r.length, read_file(fixture("worked_example.qarc")).size());
  FdHandle in_zip(fixture("bundle.zip"), r.offset, r.length);
  ASSERT_NE(in_zip.h, nullptr);
  Handle by_path(fixture("worked_example.qarc"));
  ASSERT_NE(by_path.h, nullptr);

  const Answers zip = answers_of(in_zip, t, "zip");
  const Answers path = answers_of(by_path, t, "path");
  EXPECT_TRUE(zip == path);
  EXPECT_EQ(zip.whole, "<h1/>");
  EXPECT_EQ(zip.middle, "h1");
  EXPECT_EQ(zip.range_tail, "=1");
  EXPECT_EQ(zip.size, 3u);
  EXPECT_EQ(zip.extract_rc, 0);
  EXPECT_EQ(zip.extracted, (std::map<std::string, std::string>{{"index.html", "<h1/>"},
                                                                 {"js/main.js", "a=1"}}));
  EXPECT_EQ(zip.store_rc, 0);
  EXPECT_EQ(zip.stored, (std::map<std::string, std::string>{{"m", "a=1"}}));
}

// A range that ends before the package does: inside the index nothing
// opens; inside the data region the entries it cuts are damaged, on every
// read and on extraction, and the zip's following bytes (the next entry's
// header and content) never appear. A caller's buffer is left untouched by a
// failed read.
TEST(QarcOpenFd, RangesEndingEarlyNeverReachTheNeighbour) {
  TempDir t;
  const Range r = bundle_range();
  const std::string zip = fixture("bundle.zip");
  // The package ends with index.html (5 bytes) then js/main.js (3 bytes).
  const uint64_t data_start = r.length - 8;
  for (const uint64_t cut : {uint64_t{8}, uint64_t{100}, data_start - 1}) {
    FdHandle h(zip, r.offset, cut);
    EXPECT_EQ(h.h, nullptr) << "range of " << cut << " bytes ends inside the preamble or index";
  }
  struct Case {
    uint64_t length;
    const char *index_html;  // read result, or "<status>"
    const char *main_js;
  };
  const Case cases[] = {
      {data_start, "<-1002>", "<-1002>"},
      {data_start + 4, "<-1002>", "<-1002>"},
      {data_start + 5, "<h1/>", "<-1002>"},
      {data_start + 7, "<h1/>", "<-1002>"},
      {r.length, "<h1/>", "a=1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    FdHandle h(zip, r.offset, c.length);
    ASSERT_NE(h.h, nullptr);
    EXPECT_EQ(read_entry(h, "index.html"), c.index_html);
    EXPECT_EQ(read_entry(h, "js/main.js"), c.main_js);
    // Stat and listing still show the index.
    QarcStat st;
    EXPECT_EQ(vn_sdkcore_business_file_stat(h, "js/main.js", &st), 0);
    EXPECT_EQ(st.size, 3u);
    const bool main_ok = std::string(c.main_js) == "a=1";
    uint64_t size = 0;
    EXPECT_EQ(vn_sdkcore_business_file_size(h, "js/main.js", &size), main_ok ? 0 : -1002);
    char buf[64];
    std::memset(buf, 0x55, sizeof buf);
    uint64_t got = 99;
    EXPECT_EQ(vn_sdkcore_business_read_range(h, "js/main.js", 0, buf, sizeof buf, &got),
              main_ok ? 0 : -1002);
    if (!main_ok) {
      EXPECT_EQ(got, 99u);
      EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\x55'));
    }
    const std::string out = t / ("out-" + std::to_string(c.length));
    EXPECT_EQ(vn_sdkcore_business_extract_handle(h, out.c_str()),
              std::string(c.index_html) == "<h1/>" && main_ok ? 0 : -1002);
    for (const auto &[name, content] : tree_of(out)) {
      EXPECT_EQ(content.find("NEIGHBOUR"), std::string::npos) << name;
      EXPECT_EQ(content.find("PK"), std::string::npos) << name;
    }
    EXPECT_EQ(exists(out + "/js/main.js"), main_ok);
    EXPECT_EQ(vn_sdkcore_business_store_file(h, "js/main.js", (out + "-m").c_str()),
              main_ok ? 0 : -1002);
    EXPECT_EQ(exists(out + "-m"), main_ok);
  }
}

// Descriptors and ranges that cannot hold a package.
TEST(QarcOpenFd, RefusesDescriptorsAndRangesThatCannotHoldAPackage) {
  TempDir t;
  const Range r = bundle_range();
  const std::string zip = fixture("bundle.zip");
  const uint64_t zip_size = read_file(zip).size();
  EXPECT_EQ(vn_sdkcore_business_open_fd(-1, 0, 100), nullptr);
  const int dir = ::open(t.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(vn_sdkcore_business_open_fd(dir, 0, 100), nullptr);
  ::close(dir);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_EQ(vn_sdkcore_business_open_fd(pipe_fds[0], 0, 100), nullptr);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  for (const Range bad : {Range{zip_size + 1, 10}, Range{r.offset, UINT64_MAX},
                          Range{UINT64_MAX, 1}, Range{r.offset + 1, r.length}, Range{0, r.length}}) {
    FdHandle h(zip, bad.offset, bad.length);
    EXPECT_EQ(h.h, nullptr) << bad.offset << " " << bad.length;
  }
  // A range past the end of the file is cut there: the package still opens.
  FdHandle longer(zip, r.offset, zip_size);
  ASSERT_NE(longer.h, nullptr);
  EXPECT_EQ(read_entry(longer, "js/main.js"), "a=1");
  // The library's descriptor is close-on-exec and its own.
  const int fd = ::open(zip.c_str(), O_RDONLY);
  QarcHandle *h = vn_sdkcore_business_open_fd(fd, r.offset, r.length);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "the caller's descriptor is unchanged";
  ::close(fd);
  EXPECT_EQ(read_entry(h, "index.html"), "<h1/>");
  vn_sdkcore_business_close(h);
}

// A handle keeps serving the package it opened: replacing the file on disk
// (a new file renamed over it, or the zip rewritten under a new inode) does
// not make it read another file's bytes at the old offsets.
TEST(QarcOpenFd, PackageReplacedOnDiskKeepsItsBytes) {
  TempDir t;
  const Range r = bundle_range();
  write_file(t / "p.qarc", read_file(fixture("worked_example.qarc")));
  write_file(t / "bundle.zip", read_file(fixture("bundle.zip")));
  Handle by_path(t / "p.qarc");
  FdHandle in_zip(t / "bundle.zip", r.offset, r.length);
  ASSERT_NE(by_path.h, nullptr);
  ASSERT_NE(in_zip.h, nullptr);

  // Same index, other content: the old offsets would read "XXXXXYYY".
  write_package(t / "new.qarc", kIndex, "XXXXXYYY");
  ASSERT_EQ(::rename((t / "new.qarc").c_str(), (t / "p.qarc").c_str()), 0);
  write_file(t / "new.zip", std::string(r.offset + r.length + 64, 'Z'));
  ASSERT_EQ(::rename((t / "new.zip").c_str(), (t / "bundle.zip").c_str()), 0);
  for (QarcHandle *h : {by_path.h, in_zip.h}) {
    EXPECT_EQ(read_entry(h, "index.html"), "<h1/>");
    EXPECT_EQ(read_entry(h, "js/main.js"), "a=1");
    ASSERT_EQ(vn_sdkcore_business_extract_handle(h, (t / "out").c_str()), 0);
    EXPECT_EQ(read_file(t / "out/js/main.js"), "a=1");
  }
  // A package deleted after open answers until close as well.
  ASSERT_EQ(::unlink((t / "p.qarc").c_str()), 0);
  EXPECT_EQ(read_entry(by_path, "js/main.js"), "a=1");
}
