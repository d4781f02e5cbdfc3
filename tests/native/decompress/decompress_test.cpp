#include "vornaltcore/decompress.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <zstd_errors.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "fixtures.h"

namespace {

enum class Way { File, Buffer, StreamWhole, StreamBytes, Stream64K };

// Decompresses `compressed` into `out` by one of the ways in and returns the
// status; the stream ways return the first nonzero update status, else the
// status of end.
int32_t decode(Way way, const Bytes &compressed, const fs::path &out,
               const fs::path &scratch_in) {
  switch (way) {
    case Way::File:
      write_file(scratch_in, compressed);
      return vn_sdkcore_business_decompress_stream(scratch_in.c_str(),
                                                   out.c_str());
    case Way::Buffer:
      return vn_sdkcore_business_decompress_data(
          compressed.data(), static_cast<uint32_t>(compressed.size()),
          out.c_str());
    default:
      break;
  }
  std::size_t piece = way == Way::StreamWhole   ? compressed.size()
                      : way == Way::StreamBytes ? 1
                                                : 64 * 1024;
  DecompressStream *s = vn_sdkcore_business_decompress_stream_start(out.c_str());
  if (s == nullptr) return -1;
  int32_t status = 0;
  for (std::size_t at = 0; at < compressed.size() && status == 0; at += piece) {
    std::size_t n = std::min(piece, compressed.size() - at);
    status = vn_sdkcore_business_decompress_stream_update(
        s, compressed.data() + at, n);
  }
  const int32_t ended = vn_sdkcore_business_decompress_stream_end(s);
  // A failure an update reported is not reported again by end.
  if (status != 0) EXPECT_EQ(ended, 0);
  return status != 0 ? status : ended;
}

constexpr Way kAllWays[] = {Way::File, Way::Buffer, Way::StreamWhole,
                            Way::StreamBytes, Way::Stream64K};

class Decompress : public ScratchDir {};

TEST_F(Decompress, ConcatenatedFramesDecodeToAllContentsOnEveryPath) {
  // The first frame is incompressible: its raw blocks come out as fast as
  // their bytes go in, in pieces of any size, ahead of whole blocks.
  const Bytes a = payload(300 * 1024, 1), b = payload(5000, 2);
  Bytes noise(40 * 1024);
  std::mt19937 rng(9);
  for (auto &byte : noise) byte = static_cast<uint8_t>(rng());
  const Bytes frames =
      concat(concat(compress(noise, 1), compress(a, 3)), compress(b, 19));
  const Bytes expected = concat(concat(noise, a), b);
  for (Way way : kAllWays) {
    SCOPED_TRACE(static_cast<int>(way));
    fs::path out = path("out.bin");
    EXPECT_EQ(decode(way, frames, out, path("in.zst")), 0);
    EXPECT_EQ(read_file(out), expected);
  }
}

TEST_F(Decompress, FrameFromZstdCommandMatchesItsOwnDecoder) {
  if (std::system("zstd --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zstd command not installed";
  write_file(path("plain"), payload(400 * 1024, 3));
  std::string cmd = "zstd -q -3 --check '" + path("plain").string() +
                    "' -o '" + path("plain.zst").string() + "' && zstd -q -d '" +
                    path("plain.zst").string() + "' -o '" +
                    path("oracle").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("plain.zst").c_str(),
                                                  path("ours").c_str()),
            0);
  EXPECT_EQ(read_file(path("ours")), read_file(path("oracle")));
}

TEST_F(Decompress, EmptyInput) {
  write_file(path("empty.zst"), {});
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("empty.zst").c_str(),
                                                  path("a").c_str()),
            VN_DECOMPRESS_ERR_TRUNCATED);
  EXPECT_FALSE(fs::exists(path("a")));
  // An empty buffer holds no frame that could be cut short.
  EXPECT_EQ(vn_sdkcore_business_decompress_data(nullptr, 0, path("b").c_str()),
            0);
  EXPECT_EQ(fs::file_size(path("b")), 0u);
}

TEST_F(Decompress, TruncatedFrameKeepsWhatWasDecoded) {
  const Bytes plain = payload(600 * 1024, 4);
  Bytes cut = compress(plain);
  cut.resize(cut.size() * 3 / 4);
  write_file(path("cut.zst"), cut);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("cut.zst").c_str(),
                                                  path("file_out").c_str()),
            VN_DECOMPRESS_ERR_TRUNCATED);
  EXPECT_EQ(decode(Way::Buffer, cut, path("buf_out"), {}), VN_DECOMPRESS_ERR_TRUNCATED);
  EXPECT_EQ(decode(Way::StreamBytes, cut, path("bytes_out"), {}),
            VN_DECOMPRESS_ERR_TRUNCATED);
  EXPECT_EQ(decode(Way::Stream64K, cut, path("64k_out"), {}), VN_DECOMPRESS_ERR_TRUNCATED);
  // The streams keep all the data decoded before the cut, however the input
  // was fed; a file or a buffer leaves no output at all.
  const Bytes got = read_file(path("bytes_out"));
  EXPECT_GT(got.size(), 128u * 1024);
  EXPECT_TRUE(is_prefix(got, plain));
  EXPECT_EQ(read_file(path("64k_out")), got);
  EXPECT_FALSE(fs::exists(path("file_out")));
  EXPECT_FALSE(fs::exists(path("buf_out")));
}

// Runs the zstd command on `in` and returns what it wrote on standard output,
// which it keeps for a cut input too, before it reports the cut.
Bytes zstd_recovers(const fs::path &in, const fs::path &scratch) {
  const std::string cmd = "zstd -q -d -c '" + in.string() + "' >'" + scratch.string() +
                          "' 2>/dev/null";
  (void)std::system(cmd.c_str());
  return read_file(scratch);
}

TEST_F(Decompress, CutInputKeepsWhatTheZstdCommandRecoversAndSaysSo) {
  if (std::system("zstd --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "zstd command not installed";
  // Two frames made by the command (with checksums), the first with raw
  // blocks among compressed ones, several blocks each.
  Bytes noise(200 * 1024);
  std::mt19937 rng(14);
  for (auto &byte : noise) byte = static_cast<uint8_t>(rng());
  write_file(path("p1"), concat(payload(400 * 1024, 15), noise));
  write_file(path("p2"), payload(300 * 1024, 16));
  const std::string make = "zstd -q -3 -f '" + path("p1").string() + "' '" +
                           path("p2").string() + "' && cat '" + path("p1.zst").string() +
                           "' '" + path("p2.zst").string() + "' >'" + path("all.zst").string() +
                           "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const Bytes all = read_file(path("all.zst"));
  const std::size_t first = fs::file_size(path("p1.zst"));
  const Bytes plain1 = read_file(path("p1")), both = concat(plain1, read_file(path("p2")));
  // Where the checksum alone is missing, every block of the frame is whole
  // and decoded: the command stops one block short of that (it wants the
  // checksum's bytes in hand before it decodes the last block), so the
  // expected output is the frame's contents, of which the command's is the
  // start.
  const struct {
    std::size_t cut;
    const Bytes *whole_blocks;  // null: exactly what the command recovers
  } cuts[] = {
      {3, nullptr},  // inside the first frame header
      {first / 3, nullptr},
      {first / 2 + 777, nullptr},
      {first - 4, &plain1},  // the first frame's checksum
      {first, nullptr},      // a whole frame: nothing is cut
      {first + 10, nullptr},
      {all.size() - 1, &both},
  };
  for (const auto &c : cuts) {
    SCOPED_TRACE(c.cut);
    const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(c.cut));
    write_file(path("cut.zst"), part);
    const Bytes oracle = zstd_recovers(path("cut.zst"), path("oracle"));
    const Bytes &want = c.whole_blocks != nullptr ? *c.whole_blocks : oracle;
    EXPECT_TRUE(is_prefix(oracle, want));
    const int32_t status = c.cut == first ? VN_DECOMPRESS_OK : VN_DECOMPRESS_ERR_TRUNCATED;
    for (Way way : kAllWays) {
      SCOPED_TRACE(static_cast<int>(way));
      fs::remove(path("out"));
      EXPECT_EQ(decode(way, part, path("out"), path("in.zst")), status);
      // A file or a buffer into a file: whole or nothing.
      if (status != VN_DECOMPRESS_OK && (way == Way::File || way == Way::Buffer)) {
        EXPECT_FALSE(fs::exists(path("out")));
      } else {
        EXPECT_EQ(read_file(path("out")), want);
      }
    }
  }
}

TEST_F(Decompress, PlainTextIsRefusedWithNoOutput) {
  const std::string text = "just some ordinary text, not compressed at all\n";
  const Bytes plain(text.begin(), text.end());
  write_file(path("text.txt"), plain);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("text.txt").c_str(),
                                                  path("a").c_str()),
            VN_DECOMPRESS_ERR_DECODE);
  EXPECT_FALSE(fs::exists(path("a")));

  testing::internal::CaptureStdout();
  EXPECT_EQ(decode(Way::Buffer, plain, path("b"), {}), VN_DECOMPRESS_ERR_DECODE);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, std::string("ZSTD_decompressStream error ") +
                         ZSTD_getErrorString(ZSTD_error_prefix_unknown) +
                         "\n");
  EXPECT_FALSE(fs::exists(path("b")));
}

TEST_F(Decompress, MissingInputCreatesNothing) {
  const fs::path out = path("new/inner/out.bin");
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("absent.zst").c_str(),
                                                  out.c_str()),
            VN_DECOMPRESS_ERR_OPEN);
  EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(Decompress, OutputNamingItsOwnInputIsRefusedUntouched) {
  // Every name of the input file: the path itself, a hard link, a symlink
  // to it, and the path spelt another way.
  const Bytes frame = compress(payload(50 * 1024, 13));
  const struct {
    const char *name;
    void (*make)(const fs::path &in, const fs::path &out);
  } cases[] = {
      {"same path", [](const fs::path &, const fs::path &) {}},
      {"hard link", [](const fs::path &in, const fs::path &out) { fs::create_hard_link(in, out); }},
      {"symlink", [](const fs::path &in, const fs::path &out) { fs::create_symlink(in, out); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(path("d"));
    fs::create_directories(path("d/sub"));
    const fs::path in = path("d/in.zst");
    write_file(in, frame);
    const fs::path out = std::string(c.name) == "same path" ? path("d/sub/../in.zst") : path("d/out");
    c.make(in, out);
    EXPECT_EQ(vn_sdkcore_business_decompress_stream(in.c_str(), out.c_str()),
              VN_DECOMPRESS_ERR_OPEN);
    EXPECT_EQ(read_file(in), frame);
  }
  // Another file at the output is replaced.
  write_file(path("d/other"), Bytes(200 * 1024, 7));
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("d/in.zst").c_str(),
                                                  path("d/other").c_str()),
            VN_DECOMPRESS_OK);
  EXPECT_EQ(read_file(path("d/other")), payload(50 * 1024, 13));
}

TEST_F(Decompress, MissingParentsAreCreatedOnEveryPath) {
  const Bytes plain = payload(1000, 5), frame = compress(plain);
  for (Way way : {Way::File, Way::Buffer, Way::StreamWhole}) {
    SCOPED_TRACE(static_cast<int>(way));
    fs::remove_all(path("outer"));
    const fs::path out = path("outer/inner/out.bin");
    EXPECT_EQ(decode(way, frame, out, path("in.zst")), 0);
    EXPECT_EQ(read_file(out), plain);
  }
}

TEST_F(Decompress, ParentBlockedByPlainFile) {
  write_file(path("blocker"), {1});
  write_file(path("in.zst"), compress(payload(100, 6)));
  const fs::path out = path("blocker/sub/out.bin");
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("in.zst").c_str(),
                                                  out.c_str()),
            VN_DECOMPRESS_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_start(out.c_str()), nullptr);
  const Bytes frame = compress(payload(100, 6));
  EXPECT_EQ(vn_sdkcore_business_decompress_data(
                frame.data(), static_cast<uint32_t>(frame.size()), out.c_str()),
            VN_DECOMPRESS_ERR_OPEN);
  EXPECT_TRUE(fs::is_regular_file(path("blocker")));
}

TEST_F(Decompress, FullDeviceIsReportedAsShortWrite) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const Bytes large = compress(payload(300 * 1024, 10));
  const Bytes small = compress(payload(100, 11));
  write_file(path("in.zst"), large);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("in.zst").c_str(),
                                                  "/dev/full"),
            VN_DECOMPRESS_ERR_WRITE);
  EXPECT_EQ(decode(Way::Buffer, large, "/dev/full", {}), VN_DECOMPRESS_ERR_WRITE);
  EXPECT_EQ(decode(Way::Buffer, small, "/dev/full", {}), VN_DECOMPRESS_ERR_WRITE);
  // Output still held in the stream's buffer is lost at end: end says so.
  DecompressStream *s = vn_sdkcore_business_decompress_stream_start("/dev/full");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, small.data(),
                                                         small.size()),
            0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(s), VN_DECOMPRESS_ERR_WRITE);
}

// Limits the size of files this process writes, with the limit's signal
// ignored so that a write past it fails with a short count instead.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  void (*old_handler_)(int) = nullptr;
  bool ok_ = false;
};

TEST_F(Decompress, WriteFailingMidwayIsReportedOnce) {
  // Several MiB of output, so the limit is met after output buffers have
  // already gone to the file and while decoding goes on.
  const Bytes plain = payload(6 << 20, 12), frame = compress(plain);
  write_file(path("in.zst"), frame);
  constexpr rlim_t kLimit = (3 << 20) / 2 + 12345;
  for (Way way : {Way::File, Way::Buffer, Way::Stream64K, Way::StreamBytes}) {
    SCOPED_TRACE(static_cast<int>(way));
    const fs::path out = path("out.bin");
    int32_t status = 0, ended = 0;
    {
      FileSizeLimit limit(kLimit);
      ASSERT_TRUE(limit.ok());
      if (way == Way::File) {
        status = vn_sdkcore_business_decompress_stream(path("in.zst").c_str(),
                                                       out.c_str());
      } else if (way == Way::Buffer) {
        status = decode(way, frame, out, {});
      } else {
        // The loss is reported once: by an update, or else by end.
        const std::size_t piece = way == Way::StreamBytes ? 1 : 64 * 1024;
        DecompressStream *s =
            vn_sdkcore_business_decompress_stream_start(out.c_str());
        ASSERT_NE(s, nullptr);
        for (std::size_t at = 0; at < frame.size() && status == 0; at += piece)
          status = vn_sdkcore_business_decompress_stream_update(
              s, frame.data() + at, std::min(piece, frame.size() - at));
        ended = vn_sdkcore_business_decompress_stream_end(s);
        EXPECT_TRUE((status == VN_DECOMPRESS_ERR_WRITE && ended == 0) ||
                    (status == 0 && ended == VN_DECOMPRESS_ERR_WRITE))
            << status << " " << ended;
        status = status != 0 ? status : ended;
      }
    }
    EXPECT_EQ(status, VN_DECOMPRESS_ERR_WRITE);
    // A stream keeps what reached its file; a file or a buffer leaves none.
    if (way == Way::File || way == Way::Buffer) {
      EXPECT_FALSE(fs::exists(out));
      continue;
    }
    const Bytes got = read_file(out);
    EXPECT_EQ(got.size(), kLimit);
    EXPECT_TRUE(is_prefix(got, plain));
  }
}

TEST_F(Decompress, StreamLifecycleEdges) {
  // End right after start leaves an empty file, also over an existing one.
  write_file(path("a"), {1, 2, 3});
  DecompressStream *s =
      vn_sdkcore_business_decompress_stream_start(path("a").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(s), 0);
  EXPECT_EQ(fs::file_size(path("a")), 0u);

  // A count of 0 is accepted before, between and after frames.
  const Bytes plain = payload(200 * 1024, 7), frame = compress(plain);
  s = vn_sdkcore_business_decompress_stream_start(path("b").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, nullptr, 0), 0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, frame.data(), 10), 0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, frame.data(), 0), 0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(
                s, frame.data() + 10, frame.size() - 10),
            0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, nullptr, 0), 0);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(s), 0);
  EXPECT_EQ(read_file(path("b")), plain);
}

TEST_F(Decompress, NullArgumentsGiveStatusCodes) {
  const fs::path out = path("sub/out.bin");
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(nullptr, out.c_str()), VN_DECOMPRESS_ERR_OPEN);
  write_file(path("in.zst"), compress(payload(10, 8)));
  EXPECT_EQ(vn_sdkcore_business_decompress_stream(path("in.zst").c_str(),
                                                  nullptr),
            VN_DECOMPRESS_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_decompress_data(nullptr, 5, out.c_str()), VN_DECOMPRESS_ERR_DECODE);
  const Bytes frame = compress(payload(10, 8));
  EXPECT_EQ(vn_sdkcore_business_decompress_data(frame.data(), 1, nullptr), VN_DECOMPRESS_ERR_OPEN);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_start(nullptr), nullptr);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(nullptr, frame.data(),
                                                         frame.size()),
            VN_DECOMPRESS_ERR_DECODE);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(nullptr), 0);
  EXPECT_FALSE(fs::exists(path("sub")));

  DecompressStream *s =
      vn_sdkcore_business_decompress_stream_start(path("c").c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(s, nullptr, 4), VN_DECOMPRESS_ERR_DECODE);
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(s), 0);
}

TEST_F(Decompress, StreamsInterleaveAcrossThreads) {
  constexpr int kThreads = 4, kStreamsPerThread = 3;
  std::vector<Bytes> plains, frames;
  for (int i = 0; i < kThreads * kStreamsPerThread; ++i) {
    plains.push_back(payload(150 * 1024 + static_cast<std::size_t>(i) * 777,
                             100 + static_cast<uint32_t>(i)));
    frames.push_back(concat(compress(plains.back(), 1 + i % 5),
                            compress(plains.back(), 3)));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread feeds its own streams round-robin in uneven pieces.
      std::mt19937 rng(static_cast<uint32_t>(t));
      DecompressStream *s[kStreamsPerThread];
      std::size_t at[kStreamsPerThread] = {};
      for (int k = 0; k < kStreamsPerThread; ++k) {
        const fs::path out =
            path("t" + std::to_string(t) + "/s" + std::to_string(k));
        s[k] = vn_sdkcore_business_decompress_stream_start(out.c_str());
        ASSERT_NE(s[k], nullptr);
      }
      for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < kStreamsPerThread; ++k) {
          const Bytes &f = frames[static_cast<std::size_t>(t * kStreamsPerThread + k)];
          if (at[k] == f.size()) continue;
          std::size_t n = std::min<std::size_t>(1 + rng() % 5000, f.size() - at[k]);
          EXPECT_EQ(vn_sdkcore_business_decompress_stream_update(
                        s[k], f.data() + at[k], n),
                    0);
          at[k] += n;
          more = true;
        }
        std::this_thread::yield();
      }
      for (auto *stream : s)
        EXPECT_EQ(vn_sdkcore_business_decompress_stream_end(stream), 0);
    });
  }
  for (auto &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kStreamsPerThread; ++k) {
      const Bytes &p = plains[static_cast<std::size_t>(t * kStreamsPerThread + k)];
      EXPECT_EQ(read_file(path("t" + std::to_string(t) + "/s" + std::to_string(k))),
                concat(p, p));
    }
}

}  // namespace
