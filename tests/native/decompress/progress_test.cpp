// The file-to-file decompression with progress: the same results as the
// plain form, and calls that follow the input the decoder has taken.
#include <thread>

#include "fixtures.h"
#include "vornaltcore/decompress.h"

namespace {

// One progress callback: the input consumed so far, the input's total size, and the thread the
// call ran on.
struct Call {
  uint64_t done, total;
  std::thread::id thread;
};

// Fits the callback's signature. `user` must point at a std::vector<Call>, and each call appends
// one entry.
void record(uint64_t done, uint64_t total, void *user) {
  static_cast<std::vector<Call> *>(user)->push_back({done, total, std::this_thread::get_id()});
}

class DecompressProgress : public ScratchDir {};

TEST_F(DecompressProgress, FollowsTheInputAndEndsAtItsSize) {
  // Incompressible bytes keep the input several read pieces long.
  Bytes noise(700 * 1024);
  std::mt19937 rng(21);
  for (auto &byte : noise) byte = static_cast<uint8_t>(rng());
  const Bytes plain = concat(noise, payload(500 * 1024, 22));
  // The noise frame at level 1 stays about its own size. Both frames decode back to `plain` joined
  // in order.
  const Bytes frames = concat(compress(noise, 1), compress(payload(500 * 1024, 22)));
  write_file(path("in.zst"), frames);

  std::vector<Call> calls;
  ASSERT_EQ(vn_sdkcore_business_decompress_stream_progress(
                path("in.zst").c_str(), path("out").c_str(), record, &calls),
            VN_DECOMPRESS_OK);
  EXPECT_EQ(read_file(path("out")), plain);
  // Over 700 KiB of input should take several reads, so there should be more than a single final
  // call.
  ASSERT_GE(calls.size(), 3u);
  uint64_t last = 0;
  // Each call reports the compressed file's size as its total, never goes backwards, and runs on
  // the calling thread.
  for (const Call &c : calls) {
    EXPECT_EQ(c.total, frames.size());
    EXPECT_GE(c.done, last);
    EXPECT_LE(c.done, c.total);
    EXPECT_EQ(c.thread, std::this_thread::get_id());
    last = c.done;
  }
  // The first call comes before the end, and the last one lands exactly on the file size.
  EXPECT_LT(calls.front().done, frames.size());
  EXPECT_EQ(calls.back().done, frames.size());

  // Without a callback it is the plain form.
  EXPECT_EQ(vn_sdkcore_business_decompress_stream_progress(path("in.zst").c_str(),
                                                           path("out2").c_str(), nullptr, nullptr),
            VN_DECOMPRESS_OK);
  EXPECT_EQ(read_file(path("out2")), plain);
}

TEST_F(DecompressProgress, FailuresMatchThePlainForm) {
  Bytes cut = compress(payload(300 * 1024, 23));
  // Half a frame, which decodes as truncated.
  cut.resize(cut.size() / 2);
  write_file(path("cut.zst"), cut);
  write_file(path("empty.zst"), {});
  // Eight bytes that do not start a zstd frame.
  write_file(path("text"), {'n', 'o', 't', ' ', 'z', 's', 't', 'd'});
  const struct {
    const char *in;
    int32_t status;
  } cases[] = {
      {"absent.zst", VN_DECOMPRESS_ERR_OPEN},
      {"empty.zst", VN_DECOMPRESS_ERR_TRUNCATED},
      {"cut.zst", VN_DECOMPRESS_ERR_TRUNCATED},
      {"text", VN_DECOMPRESS_ERR_DECODE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    std::vector<Call> calls;
    // The plain form runs first and gives the status and output the progress form must match.
    EXPECT_EQ(vn_sdkcore_business_decompress_stream(path(c.in).c_str(), path("plain").c_str()),
              c.status);
    EXPECT_EQ(vn_sdkcore_business_decompress_stream_progress(
                  path(c.in).c_str(), path("progress").c_str(), record, &calls),
              c.status);
    // An open failure is left out of the output comparison.
    if (c.status != VN_DECOMPRESS_ERR_OPEN)
      EXPECT_EQ(read_file(path("progress")), read_file(path("plain")));
    // Calls never go past the input read.
    for (const Call &c2 : calls) EXPECT_LE(c2.done, c2.total);
  }
}

}  // namespace
