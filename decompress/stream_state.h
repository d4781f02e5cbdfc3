// The state behind a DecompressStream, shared by the piece-by-piece stream
// (stream_to_file.cpp) and the buffer decompressed as one stream with a
// single update (buffer_to_file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "common/fd.h"
#include "decompress/write_behind.h"
#include "vornaltcore/decompress.h"

namespace vn::decompress {

// The stream as allocated: the public record, then the writer that takes
// its output to the file on a thread of the stream's own, from its first
// full buffer to end.
struct StreamState : DecompressStream {
  StreamState(ZSTD_DCtx *d, FILE *f, std::size_t window, uint8_t *area)
      : DecompressStream{d, f, window, area},
        out(::fileno(f), area, window, true) {}
  WriteBehind out;
  bool loss_reported = false;  // an update has returned 5 for a lost write
  bool failed = false;         // an update has returned 5 or 13
  bool mid_frame = false;      // input of a frame not yet complete was taken
};

inline StreamState *state(DecompressStream *stream) {
  return static_cast<StreamState *>(stream);
}

// Sets up a stream on `out_path` (created or truncated: the stream's file
// is its output from the start); on failure returns null with the reason in
// `*status` (2, 8 or 11) and leaves nothing allocated.
StreamState *open_stream(const char *out_path, int32_t *status);

// Sets up a stream writing to `out`, which it takes over; failures as for
// open_stream.
StreamState *stream_on(common::Fd out, int32_t *status);

// Decodes `in_len` bytes into the stream's file and hands over everything
// the decoder can produce from them; returns 0, 5 or 13.
int32_t feed_stream(StreamState *stream, const uint8_t *in, uint64_t in_len);

// Writes what the stream holds and releases it. Returns 5 when any of its
// output could not be written and no update has said so, else 10 when the
// input ended inside a frame and no update failed, else 0.
int32_t close_stream(StreamState *stream);

}  // namespace vn::decompress
