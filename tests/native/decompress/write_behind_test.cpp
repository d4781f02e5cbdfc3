#include "decompress/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "common/fd.h"
#include "decompress/owned.h"
#include "fixtures.h"

namespace {

using vn::decompress::WriteBehind;

class WriteBehindTest : public ScratchDir,
                        public ::testing::WithParamInterface<bool> {};

// Output produced in pieces of uneven size, some filling the window and some
// empty, reaches the file whole and in order, with a writer thread and
// without one (the path taken when no thread can be started).
TEST_P(WriteBehindTest, FileReceivesEveryPieceInOrder) {
  const bool threaded = GetParam();
  const Bytes plain = payload(5 << 20, 21);
  constexpr std::size_t kWindow = 131072;
  auto area = vn::decompress::alloc_bytes(WriteBehind::kAreaSize);
  vn::common::Fd fd(::open(path("out").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  ASSERT_TRUE(fd.ok());
  {
    WriteBehind out(fd.get(), area.get(), kWindow, threaded);
    std::mt19937 rng(3);
    for (std::size_t at = 0; at < plain.size();) {
      ZSTD_outBuffer w = out.window();
      ASSERT_EQ(w.size, kWindow);
      std::size_t n = rng() % 3 == 0 ? kWindow : rng() % 5000;
      n = std::min(n, plain.size() - at);
      std::memcpy(w.dst, plain.data() + at, n);
      out.produced(n);
      at += n;
    }
    EXPECT_TRUE(out.finish());
    EXPECT_FALSE(out.failed());
  }
  ASSERT_TRUE(fd.close());
  EXPECT_EQ(read_file(path("out")), plain);
}

TEST_P(WriteBehindTest, FailedWriteIsSeenAndNothingBlocks) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto area = vn::decompress::alloc_bytes(WriteBehind::kAreaSize);
  vn::common::Fd fd(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(fd.ok());
  WriteBehind out(fd.get(), area.get(), 131072, GetParam());
  // Far more output than the buffers hold: after the failure the writer
  // keeps freeing buffers, so the producer never waits for good.
  for (int i = 0; i < 200; ++i) {
    ZSTD_outBuffer w = out.window();
    std::memset(w.dst, 'x', w.size);
    out.produced(w.size);
  }
  EXPECT_FALSE(out.finish());
  EXPECT_TRUE(out.failed());
}

INSTANTIATE_TEST_SUITE_P(ThreadedAndNot, WriteBehindTest, ::testing::Bool());

}  // namespace
