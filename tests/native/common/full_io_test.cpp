#include "common/full_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "common/fd.h"
#include "support/scratch_dir.h"

namespace {

namespace common = vn::common;

std::string pattern(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(rng());
  return s;
}

class FullIo : public ScratchDir {};

// A pipe takes and gives far less than the whole buffer per call, and
// signals without SA_RESTART interrupt the blocked calls on both sides: the
// loops must still move every byte, in order.
TEST_F(FullIo, ShortAndInterruptedTransfersThroughAPipeMoveEverything) {
  struct sigaction sa {};
  sa.sa_handler = [](int) {};
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old), 0);  // no SA_RESTART

  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  common::Fd rd(p[0]), wr(p[1]);
  const std::string sent = pattern(3 << 20, 1);
  std::string got(sent.size() + 10, '\0');
  std::size_t read_count = 0;
  int read_errno = -1;
  std::thread reader([&] {
    read_count = common::read_full(rd.get(), got.data(), got.size());
    read_errno = errno;
  });
  std::thread interrupter([&, target = reader.native_handle(), writer = ::pthread_self()] {
    for (int i = 0; i < 100; ++i) {
      ::pthread_kill(i % 2 == 0 ? target : writer, SIGUSR1);
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(common::write_full(wr.get(), sent.data(), sent.size()), sent.size());
  interrupter.join();
  wr.reset();  // the reader now meets the end of the pipe
  reader.join();
  ::sigaction(SIGUSR1, &old, nullptr);

  EXPECT_EQ(read_count, sent.size());
  EXPECT_EQ(read_errno, 0) << "the end of the input is no error";
  got.resize(read_count);
  EXPECT_TRUE(got == sent);
}

// Positions beyond 4 GiB reach the file unchanged (a sparse file keeps the
// cost low), and a read past the end stops there with errno 0.
TEST_F(FullIo, PositionedTransfersKeepSixtyFourBitOffsets) {
  const fs::path file = dir_ / "sparse";
  common::Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_TRUE(fd.ok());
  const uint64_t far = (uint64_t{5} << 30) + 3;
  const std::string text = pattern(70000, 2);
  ASSERT_EQ(common::pwrite_full(fd.get(), text.data(), text.size(), far), text.size());

  // Checked through plain pread, not through the loop under test.
  std::string direct(text.size(), '\0');
  ASSERT_EQ(::pread(fd.get(), direct.data(), direct.size(), static_cast<off_t>(far)),
            static_cast<ssize_t>(direct.size()));
  EXPECT_TRUE(direct == text);

  std::string back(text.size() + 100, '\0');
  EXPECT_EQ(common::pread_full(fd.get(), back.data(), back.size(), far), text.size());
  EXPECT_EQ(errno, 0);
  EXPECT_TRUE(back.substr(0, text.size()) == text);
  EXPECT_EQ(common::pread_full(fd.get(), back.data(), 10, far + text.size() + 1), 0u);
  EXPECT_EQ(errno, 0);
}

// A failure ends the transfer with the count so far and the error in errno.
TEST_F(FullIo, FailuresReportTheirErrno) {
  char buf[64] = {};
  const common::Fd dir = common::open_read(dir_.c_str());
  ASSERT_TRUE(dir.ok());
  const fs::path file = dir_ / "ro";
  write_text(file, "read-only");
  const common::Fd ro = common::open_read(file.c_str());
  ASSERT_TRUE(ro.ok());

  struct Case {
    const char *what;
    std::size_t (*call)(int fd, char *buf);
    int fd;
    int expected_errno;
  } cases[] = {
      {"read_full on a directory",
       [](int fd, char *b) { return common::read_full(fd, b, 64); }, dir.get(), EISDIR},
      {"pread_full on a directory",
       [](int fd, char *b) { return common::pread_full(fd, b, 64, 0); }, dir.get(), EISDIR},
      {"write_full on a read-only descriptor",
       [](int fd, char *b) { return common::write_full(fd, b, 64); }, ro.get(), EBADF},
      {"pwrite_full on a read-only descriptor",
       [](int fd, char *b) { return common::pwrite_full(fd, b, 64, 3); }, ro.get(), EBADF},
      {"read_full on no descriptor",
       [](int fd, char *b) { return common::read_full(fd, b, 64); }, -1, EBADF},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errno = 0;
    EXPECT_EQ(c.call(c.fd, buf), 0u);
    EXPECT_EQ(errno, c.expected_errno);
  }

  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  common::Fd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.ok());
  EXPECT_LT(common::write_full(full.get(), buf, sizeof buf), sizeof buf);
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
