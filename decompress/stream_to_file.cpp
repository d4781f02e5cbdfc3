// A stream fed piece by piece into a file:
// vn_sdkcore_business_decompress_stream_start, _update and _end.
#include "common/c_entry.h"
#include "decompress/status.h"
#include "decompress/stream_state.h"
#include "vornaltcore/decompress.h"

using vn::common::guard_c_entry;
namespace dec = vn::decompress;

extern "C" {

// A failed allocation (the one of a path copy) gives no stream, as every
// other failure to start does.
DecompressStream *vn_sdkcore_business_decompress_stream_start(const char *out_path) {
  return guard_c_entry(nullptr, [&]() -> DecompressStream * {
    int32_t status = dec::kOk;
    return dec::open_stream(out_path, &status);
  });
}

// Nothing in an update allocates; should the writer's synchronisation
// fail, the output is lost and the update says so.
int32_t vn_sdkcore_business_decompress_stream_update(DecompressStream *stream,
                                                     const uint8_t *in, uint64_t in_len) {
  if (stream == nullptr || (in == nullptr && in_len != 0)) return dec::kDecoderError;
  return guard_c_entry(dec::kShortWrite,
                       [&] { return dec::feed_stream(dec::state(stream), in, in_len); });
}

int32_t vn_sdkcore_business_decompress_stream_end(DecompressStream *stream) {
  if (stream == nullptr) return dec::kOk;
  return guard_c_entry(dec::kShortWrite, [&] {
    return dec::close_stream(dec::state(stream));
  });
}

}  // extern "C"
