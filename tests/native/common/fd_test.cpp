#include "common/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <utility>
#include <vector>

#include "support/in_child.h"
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
  EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0) << "reads wait as usual";
  EXPECT_FALSE(vn::common::open_read("/nonexistent/x").ok());
}

// A FIFO is never waited on: with nobody writing it fails at once (ENXIO);
// with a writer, whether it has written yet or not, it opens and reads.
TEST(Fd, OpenReadNeverWaitsForAWriter) {
  char dir[] = "/tmp/vn_fd_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/f";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::optional<int32_t> lonely = returns_in_child([&] {
    const Fd f = vn::common::open_read(fifo.c_str());
    return f.ok() ? 0 : errno;
  });
  ASSERT_TRUE(lonely.has_value()) << "blocked";
  EXPECT_EQ(*lonely, ENXIO);
  for (const bool written_first : {true, false}) {
    SCOPED_TRACE(written_first);
    Fd w(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));  // a writer, without waiting for a reader
    ASSERT_TRUE(w.ok());
    if (written_first) ASSERT_EQ(::write(w.get(), "abc", 3), 3);
    const Fd r = vn::common::open_read(fifo.c_str());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(::fcntl(r.get(), F_GETFL) & O_NONBLOCK, 0);
    if (!written_first) ASSERT_EQ(::write(w.get(), "abc", 3), 3);
    char got[4] = {};
    EXPECT_EQ(::read(r.get(), got, sizeof got), 3);
    EXPECT_STREQ(got, "abc");
  }
  ::unlink(fifo.c_str());
  ::rmdir(dir);
}

}  // namespace
