// A file or a buffer decompressed into a file: the destination is its old
// self byte for byte or the complete new output, after a failure and after
// the process is killed mid-way; and no path makes a call wait for a FIFO's
// other end.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "common/temp_file.h"
#include "fixtures.h"
#include "support/in_child.h"
#include "vornaltcore/decompress.h"

namespace {

class WholeOutput : public ScratchDir {
 protected:
  // Names in the scratch directory besides `known`: what a write left over.
  std::vector<std::string> strays(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir_)) {
      const std::string n = e.path().filename();
      if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
  }
};

int32_t decode_file(const fs::path &in, const fs::path &out) {
  return vn_sdkcore_business_decompress_stream(in.c_str(), out.c_str());
}

int32_t decode_buffer(const Bytes &in, const fs::path &out) {
  return vn_sdkcore_business_decompress_data(in.data(), static_cast<uint32_t>(in.size()),
                                             out.c_str());
}

}  // namespace

TEST_F(WholeOutput, FailureLeavesTheDestinationAsItWas) {
  const Bytes plain = payload(700 * 1024, 21), frame = compress(plain);
  Bytes cut = frame;
  cut.resize(frame.size() * 2 / 3);
  const std::string text = "not compressed at all";
  const struct {
    const char *what;
    Bytes input;
    int32_t want;
  } cases[] = {
      {"cut inside a frame", cut, VN_DECOMPRESS_ERR_TRUNCATED},
      {"not compressed", Bytes(text.begin(), text.end()), VN_DECOMPRESS_ERR_DECODE},
      {"valid after a valid frame", concat(frame, Bytes{1, 2, 3, 4, 5, 6, 7, 8}),
       VN_DECOMPRESS_ERR_DECODE},
      {"complete", frame, VN_DECOMPRESS_OK},
  };
  const Bytes old(300 * 1024, 0x5a);
  testing::internal::CaptureStdout();  // the decoder's error lines
  for (const auto &c : cases) {
    for (const bool buffer : {false, true}) {
      for (const bool existed : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (buffer ? ", buffer" : ", file") +
                     (existed ? ", over a file" : ", new file"));
        write_file(path("in.zst"), c.input);
        fs::remove(path("out"));
        if (existed) write_file(path("out"), old);
        const int32_t rc =
            buffer ? decode_buffer(c.input, path("out")) : decode_file(path("in.zst"), path("out"));
        EXPECT_EQ(rc, c.want);
        if (c.want == VN_DECOMPRESS_OK) {
          EXPECT_EQ(read_file(path("out")), plain);
        } else if (existed) {
          EXPECT_EQ(read_file(path("out")), old);
        } else {
          EXPECT_FALSE(fs::exists(path("out")));
        }
        EXPECT_EQ(strays({"in.zst", "out"}), std::vector<std::string>{});
      }
    }
  }
  testing::internal::GetCapturedStdout();
}

// The process is killed (as the system ends a background application)
// while it decompresses from a FIFO: the old destination stays whole.
TEST_F(WholeOutput, KilledMidwayLeavesTheOldFile) {
  vn::common::TempFile probe;
  ASSERT_TRUE(probe.create(path("probe").c_str(), ".p-",
                           vn::common::TempFile::Naming::kUnnamedIfSupported));
  if (!probe.unnamed()) GTEST_SKIP() << "no unnamed files on the scratch file system";

  const Bytes plain = payload(4 << 20, 22), frame = compress(plain, 1);
  const Bytes old(100 * 1024, 0x33);
  write_file(path("out"), old);
  ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
  // The writer's end is open before the child starts (read-write, so the
  // open does not wait for a reader): the child's open finds a writer there
  // whichever process runs first.
  const int in = ::open(path("in.fifo").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(in, 0);
  int progressed[2];
  ASSERT_EQ(::pipe(progressed), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(in);
    ::close(progressed[0]);
    ::alarm(20);
    vn_sdkcore_business_decompress_stream_progress(
        path("in.fifo").c_str(), path("out").c_str(),
        [](uint64_t, uint64_t, void *fd) {
          const char one = 1;
          (void)!::write(*static_cast<int *>(fd), &one, 1);
        },
        &progressed[1]);
    ::_exit(0);
  }
  ::close(progressed[1]);
  ::alarm(60);  // a child that stopped reading fails the test instead of hanging it
  {
    // Half of the input, then wait until the child has decoded some of it.
    ASSERT_EQ(::write(in, frame.data(), frame.size() / 2),
              static_cast<ssize_t>(frame.size() / 2));
    char one;
    EXPECT_EQ(::read(progressed[0], &one, 1), 1);
    ::kill(child, SIGKILL);
    ::close(in);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::alarm(0);
  ::close(progressed[0]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(path("out")), old);
  EXPECT_EQ(strays({"in.fifo", "out"}), std::vector<std::string>{});
}

// A FIFO with nobody at its other end is refused at once (status 2), as
// input and as output, on every way in; with a writer or a reader there it
// is read or written as a stream, and /dev/null takes output.
TEST_F(WholeOutput, FifosWithoutAnOtherEndAreRefusedAtOnce) {
  const Bytes plain = payload(300 * 1024, 23), frame = compress(plain);
  write_file(path("in.zst"), frame);
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  const std::string fifo = path("fifo"), in = path("in.zst");
  const struct {
    const char *what;
    int32_t (*call)(const std::string &fifo, const std::string &in, const Bytes &frame);
  } calls[] = {
      {"input", [](const std::string &f, const std::string &, const Bytes &) {
         return vn_sdkcore_business_decompress_stream(f.c_str(), "/dev/null");
       }},
      {"file output", [](const std::string &f, const std::string &i, const Bytes &) {
         return vn_sdkcore_business_decompress_stream(i.c_str(), f.c_str());
       }},
      {"buffer output", [](const std::string &f, const std::string &, const Bytes &b) {
         return vn_sdkcore_business_decompress_data(b.data(), static_cast<uint32_t>(b.size()),
                                                    f.c_str());
       }},
      {"stream output", [](const std::string &f, const std::string &, const Bytes &) {
         DecompressStream *s = vn_sdkcore_business_decompress_stream_start(f.c_str());
         if (s == nullptr) return VN_DECOMPRESS_ERR_OPEN;
         return vn_sdkcore_business_decompress_stream_end(s);
       }},
  };
  for (const auto &c : calls) {
    SCOPED_TRACE(c.what);
    const std::optional<int32_t> rc = returns_in_child([&] { return c.call(fifo, in, frame); });
    ASSERT_TRUE(rc.has_value()) << "blocked";
    EXPECT_EQ(*rc, VN_DECOMPRESS_ERR_OPEN);
    EXPECT_TRUE(fs::is_fifo(path("fifo")));
  }

  // With the other end there: opened here without waiting, used on a thread.
  {
    const int w = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);  // a writer that waits for no reader
    ASSERT_GE(w, 0);
    std::thread writer([&] {
      (void)!::write(w, frame.data(), frame.size());
      ::close(w);
    });
    EXPECT_EQ(decode_file(path("fifo"), path("from_fifo")), VN_DECOMPRESS_OK);
    writer.join();
    EXPECT_EQ(read_file(path("from_fifo")), plain);
  }
  for (const bool buffer : {false, true}) {
    SCOPED_TRACE(buffer ? "buffer into a FIFO" : "file into a FIFO");
    const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(r, 0);
    Bytes got;
    std::thread reader([&] {
      // Reads only once a writer has come: until then a read would end at once.
      pollfd p = {r, POLLIN, 0};
      ::poll(&p, 1, -1);
      ::fcntl(r, F_SETFL, 0);
      uint8_t piece[4096];
      for (ssize_t n; (n = ::read(r, piece, sizeof piece)) > 0;) got.insert(got.end(), piece, piece + n);
      ::close(r);
    });
    EXPECT_EQ(buffer ? decode_buffer(frame, path("fifo")) : decode_file(path("in.zst"), path("fifo")),
              VN_DECOMPRESS_OK);
    reader.join();
    EXPECT_EQ(got, plain);
  }
  EXPECT_EQ(decode_file(path("in.zst"), "/dev/null"), VN_DECOMPRESS_OK);
  EXPECT_EQ(decode_buffer(frame, "/dev/null"), VN_DECOMPRESS_OK);
}
