// Packages above 4 GiB holding files above 2 GiB, made of sparse files so
// that they cost little disk and time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "qarc_test_util.h"

using namespace qarc_test;

namespace {

// Sizes are built from this 64-bit constant, so products such as 5 * kGiB are computed without
// overflowing int.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Makes a file of exactly size bytes that is mostly a hole. ftruncate sets the length without
// writing data, then only head at offset 0 and tail ending at size are written. size must be at
// least tail.size().
void make_sparse(const std::string &path, uint64_t size, const std::string &head,
                 const std::string &tail) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// Returns what one pread gives at pos, which may be shorter than n. A failed open or read yields
// an empty string.
std::string pread_at(const std::string &path, uint64_t pos, std::size_t n) {
  std::string s(n, '\0');
  int fd = ::open(path.c_str(), O_RDONLY);
  ssize_t k = ::pread(fd, s.data(), n, static_cast<off_t>(pos));
  ::close(fd);
  s.resize(k < 0 ? 0 : static_cast<std::size_t>(k));
  return s;
}

}  // namespace

TEST(QarcLarge, PackReadExtractConvertAbove4GiB) {
  TempDir t;
  const std::string src = t / "src";
  ASSERT_EQ(::mkdir(src.c_str(), 0777), 0);
  // The two files hold 4.75 GiB of content, so b.bin starts below and ends above the 4 GiB mark of
  // the data region, and each file alone is above 2 GiB.
  const uint64_t a_size = 5 * kGiB / 2;  // 2.5 GiB
  const uint64_t b_size = 9 * kGiB / 4;  // 2.25 GiB
  make_sparse(src + "/a.bin", a_size, "A-head", "A-tail!!");
  make_sparse(src + "/b.bin", b_size, "B-head", "B-tail!!");
  ASSERT_EQ(vn_sdkcore_business_pack_all(src.c_str(), (t / "big.qarc").c_str()), 0);

  Handle h(t / "big.qarc");
  ASSERT_NE(h.h, nullptr);
  for (const auto &[name, size, mark] :
       {std::tuple{"a.bin", a_size, 'A'}, std::tuple{"b.bin", b_size, 'B'}}) {
    QarcStat st;
    ASSERT_EQ(vn_sdkcore_business_file_stat(h, name, &st), 0);
    EXPECT_EQ(st.size, size);
    EXPECT_EQ(read_entry(h, name, 6, 0), std::string(1, mark) + "-head");
    // The offset still fits uint32_t (for a.bin it is 2,684,354,552). Asking for 64 bytes where
    // only 8 remain checks that a read stops at the entry's end.
    EXPECT_EQ(read_entry(h, name, 64, static_cast<uint32_t>(size - 8)), std::string(1, mark) + "-tail!!");
    // Halfway through, the file lies in the hole, so it reads back as zeros.
    EXPECT_EQ(read_entry(h, name, 4, static_cast<uint32_t>(size / 2)), std::string(4, '\0'));
  }

  ASSERT_EQ(vn_sdkcore_business_extract_all((t / "big.qarc").c_str(), (t / "out").c_str()), 0);
  struct stat st;
  ASSERT_EQ(::stat((t / "out/b.bin").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), b_size);
  EXPECT_EQ(pread_at(t / "out/b.bin", b_size - 8, 8), "B-tail!!");
  EXPECT_EQ(pread_at(t / "out/a.bin", 0, 6), "A-head");
  EXPECT_EQ(vn_sdkcore_business_store_file(h, "b.bin", (t / "stored.bin").c_str()), 0);
  EXPECT_EQ(pread_at(t / "stored.bin", b_size - 8, 8), "B-tail!!");
  ::unlink((t / "out/a.bin").c_str());
  ::unlink((t / "out/b.bin").c_str());
  ::unlink((t / "stored.bin").c_str());

  // A plain-index package whose second file starts beyond 4 GiB.
  const std::string json = R"({"version":"0.0.1","files":{"a.bin":{"size":)" + std::to_string(a_size) +
                           R"(,"offset":"0"},"b.bin":{"size":)" + std::to_string(b_size) +
                           R"(,"offset":")" + std::to_string(a_size) + R"("}}})";
  const std::string head = package_bytes(json, "", true);
  // The package itself is sparse: the plain index sits at the start and b.bin's last eight bytes
  // at the very end, with a hole of zeros between.
  make_sparse(t / "plain.qarc", head.size() + a_size + b_size, head, "B-tail!!");
  ASSERT_EQ(vn_sdkcore_business_convert((t / "plain.qarc").c_str(), (t / "conv.qarc").c_str()), 0);
  Handle c(t / "conv.qarc");
  ASSERT_NE(c.h, nullptr);
  EXPECT_EQ(read_entry(c, "b.bin", 64, static_cast<uint32_t>(b_size - 8)), "B-tail!!");
  ASSERT_EQ(::stat((t / "conv.qarc").c_str(), &st), 0);
  // The converted package must be exactly the encrypted-index header plus a data region of
  // unchanged length.
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), package_bytes(json, "").size() + a_size + b_size);
}
