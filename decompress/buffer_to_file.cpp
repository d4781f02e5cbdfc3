// A buffer into a file, decoded as one stream with a single update:
// vn_sdkcore_business_decompress_data.
#include "common/c_entry.h"
#include "decompress/status.h"
#include "decompress/stream_state.h"
#include "vornaltcore/decompress.h"

namespace vn::decompress {

namespace {

int32_t decompress_buffer(const uint8_t *in, uint32_t in_len, const char *out_path) {
  if (in == nullptr && in_len != 0) return kDecoderError;
  int32_t status = kOk;
  StreamState *stream = open_stream(out_path, &status);
  if (stream == nullptr) return status;
  status = feed_stream(stream, in, in_len);
  // The stream is released on every path; its own result (a lost write, a
  // last frame cut short) counts when decoding went through.
  const int32_t closed = close_stream(stream);
  return status == kOk ? closed : status;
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
