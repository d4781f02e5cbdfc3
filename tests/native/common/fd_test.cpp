#include "common/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "support/scratch_dir.h"

namespace {

using vn::common::Fd;

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

int new_descriptor() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// Every descriptor is closed exactly once: on destruction, on reset, on
// assignment over an owner, never after release or a move away.
TEST(Fd, ClosesEachDescriptorExactlyOnce) {
  const int a = new_descriptor(), b = new_descriptor();
  ASSERT_TRUE(is_open(a) && is_open(b));
  {
    Fd first(a);
    Fd second(std::move(first));
    EXPECT_FALSE(first.ok());
    EXPECT_EQ(second.get(), a);
    second = Fd(b);  // closes a
    EXPECT_FALSE(is_open(a));
    std::vector<Fd> owners;
    owners.push_back(std::move(second));  // a move keeps b open
    EXPECT_TRUE(is_open(b));
  }
  EXPECT_FALSE(is_open(b));

  const int c = new_descriptor();
  {
    Fd kept(c);
    EXPECT_EQ(kept.release(), c);
    EXPECT_FALSE(kept.ok());
  }
  EXPECT_TRUE(is_open(c));
  Fd closing(c);
  EXPECT_TRUE(closing.close());
  EXPECT_FALSE(is_open(c));
  EXPECT_FALSE(closing.ok());
  EXPECT_TRUE(closing.close()) << "closing nothing is no error";
}

TEST(Fd, OpenReadGivesACloseOnExecReadOnlyDescriptor) {
  const Fd fd = vn::common::open_read("/dev/null");
  ASSERT_TRUE(fd.ok());
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_FALSE(vn::common::open_read("/nonexistent/x").ok());
}

}  // namespace
