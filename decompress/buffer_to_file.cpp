// A buffer into a file, decoded as one stream with a single update:
// vn_sdkcore_business_decompress_data.
#include <fcntl.h>

#include "common/c_entry.h"
#include "common/fd.h"
#include "common/make_parent_dirs.h"
#include "common/output_file.h"
#include "decompress/status.h"
#include "decompress/stream_state.h"
#include "vornaltcore/decompress.h"

namespace vn::decompress {

namespace {

int32_t decompress_buffer(const uint8_t *in, uint32_t in_len, const char *out_path) {
  if (in == nullptr && in_len != 0) return kDecoderError;
  if (out_path == nullptr) return kCannotOpen;
  common::make_parent_dirs(out_path);
  // Whole or absent: the output takes the destination's place only once
  // all of it is written (see common/output_file.h).
  common::OutputFile out;
  if (!out.open(out_path, ".decompress-", {.follow_links = true, .allow_streams = true})) {
    return kCannotOpen;
  }
  // The stream closes its own descriptor; the output keeps one to commit.
  common::Fd stream_fd(::fcntl(out.fd(), F_DUPFD_CLOEXEC, 0));
  if (!stream_fd.ok()) return kCannotOpen;
  int32_t status = kOk;
  StreamState *stream = stream_on(std::move(stream_fd), &status);
  if (stream == nullptr) return status;
  status = feed_stream(stream, in, in_len);
  // The stream is released on every path; its own result (a lost write, a
  // last frame cut short) counts when decoding went through.
  const int32_t closed = close_stream(stream);
  if (status == kOk) status = closed;
  if (status == kOk && !out.commit()) status = kShortWrite;
  return status;
}

}  // namespace

}  // namespace vn::decompress

extern "C" {

// An allocation that fails (the one of a path copy) is a buffer that could
// not be had.
int32_t vn_sdkcore_business_decompress_data(const uint8_t *in, uint32_t in_len,
                                            const char *out_path) {
  return vn::common::guard_c_entry(vn::decompress::kNoBuffer, [&] {
    return vn::decompress::decompress_buffer(in, in_len, out_path);
  });
}

}  // extern "C"
