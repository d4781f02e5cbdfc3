// Streaming SM3 and SHA-256, and the three exports over the caller's
// context. Both digests share the Merkle-Damgard framing: 64-byte blocks,
// a 0x80 byte, zeros and the 64-bit big-endian bit count.
#include "crypto/digest_stream.h"

#include <cstring>
#include <new>

#include "crypto/byte_order.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm3/sm3_impl.h"
#include "crypto/secure_memory.h"
#include "vornaltcore/crypto.h"

namespace vn::crypto {

namespace {

// The starting state words of each digest, copied into the stream by digest_stream_init; the
// SHA-256 words are the same as kInitial in sha256_dispatch.cpp.
constexpr uint32_t kSm3Initial[8] = {0x7380166F, 0x4914B2B9, 0x172442D7, 0xDA8A0600,
                                     0xA96F30BC, 0x163138AA, 0xE38DEE4D, 0xB0FB0E4E};
constexpr uint32_t kSha256Initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Sends blocks to the compression picked at run time for the stream's kind, so a stream keeps its
// digest while the dispatch may move to another implementation.
void compress(DigestStream *s, const unsigned char *data, size_t blocks) {
  if (blocks == 0) return;
  if (s->kind == DigestKind::kSm3) {
    sm3_impl()->compress(s->state, data, blocks);
  } else {
    sha256_impl()->compress(s->state, data, blocks);
  }
}

// The caller's public context is reused as raw storage for the stream, so the stream must fit in
// it and need no stricter alignment.
static_assert(sizeof(DigestStream) <= VN_DIGEST_CONTEXT_SIZE,
              "the public context holds the stream");
static_assert(alignof(DigestStream) <= alignof(vn_sdkcore_digest_context),
              "the public context is aligned for the stream");

// The stream was created in the context's bytes by placement new in vn_sdkcore_digest_init, so the
// pointer is laundered before it is used as that object.
DigestStream *stream_of(vn_sdkcore_digest_context *ctx) {
  return std::launder(reinterpret_cast<DigestStream *>(ctx));
}

// Turns away null and any context whose marker is not set: one never initialised, or one already
// finalised, because the final step wipes the whole stream, marker included.
bool is_live(vn_sdkcore_digest_context *ctx) {
  return ctx != nullptr && stream_of(ctx)->live == kDigestLive;
}

}  // namespace

void digest_stream_init(DigestStream *s, DigestKind kind) {
  std::memcpy(s->state, kind == DigestKind::kSm3 ? kSm3Initial : kSha256Initial,
              sizeof s->state);
  std::memset(s->block, 0, sizeof s->block);
  s->total = 0;
  s->held = 0;
  s->kind = kind;
  s->live = kDigestLive;
}

// Requires held between 0 and 63. Example: held 60 and len 10 takes 4 bytes to fill the block and
// compresses it, then buffers the other 6, leaving held at 6.
void digest_stream_update(DigestStream *s, const unsigned char *data, uint64_t len) {
  s->total += len;
  if (s->held > 0) {
    const uint64_t take = len < 64 - s->held ? len : 64 - s->held;
    std::memcpy(s->block + s->held, data, static_cast<size_t>(take));
    s->held += static_cast<uint32_t>(take);
    data += take;
    len -= take;
    // The input did not fill the block, so it is all buffered and nothing remains.
    if (s->held < 64) return;
    compress(s, s->block, 1);
    s->held = 0;
  }
  // Whole blocks straight from the caller's bytes, in slices that size_t
  // holds on every target.
  constexpr uint64_t kSliceBlocks = uint64_t{1} << 24;
  // Whole blocks skip the buffer; 2^24 blocks (1 GiB) per call keeps the cast to size_t exact on
  // 32-bit targets.
  while (len >= 64) {
    const uint64_t blocks = len / 64 < kSliceBlocks ? len / 64 : kSliceBlocks;
    compress(s, data, static_cast<size_t>(blocks));
    data += 64 * blocks;
    len -= 64 * blocks;
  }
  // Fewer than 64 bytes are left, and the buffer is empty at this point.
  if (len > 0) {
    std::memcpy(s->block, data, static_cast<size_t>(len));
    s->held = static_cast<uint32_t>(len);
  }
}

// Pads in a local buffer of one or two blocks. held 55 puts 0x80 at byte 55 and the count in bytes
// 56..63 (one block). held 56 leaves no room for the 8-byte count, so the padding takes 128 bytes.
void digest_stream_final(DigestStream *s, unsigned char out[32]) {
  unsigned char tail[128] = {};
  std::memcpy(tail, s->block, s->held);
  tail[s->held] = 0x80;
  const size_t tail_len = s->held < 56 ? 64 : 128;
  // The bit count is taken modulo 2^64, as the padding format requires.
  const uint64_t bits = s->total << 3;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  compress(s, tail, tail_len / 64);
  for (int i = 0; i < 8; ++i) store_be(out + 4 * i, s->state[i]);
  secure_wipe(tail, sizeof tail);
  // Wiping clears the live marker too, so the context is refused until it is initialised again.
  secure_wipe(s, sizeof *s);
}

}  // namespace vn::crypto

using namespace vn::crypto;

extern "C" {

int32_t vn_sdkcore_digest_init(vn_sdkcore_digest_context *ctx, uint32_t algorithm) {
  if (ctx == nullptr || (algorithm != VN_DIGEST_SM3 && algorithm != VN_DIGEST_SHA256)) {
    return VN_CODEC_BAD_ARGUMENT;
  }
  // The whole public context is zeroed first, so its bytes beyond the stream are never left
  // uninitialised.
  std::memset(ctx, 0, sizeof *ctx);
  digest_stream_init(new (ctx) DigestStream, static_cast<DigestKind>(algorithm));
  return VN_CODEC_OK;
}

int32_t vn_sdkcore_digest_update(vn_sdkcore_digest_context *ctx, const unsigned char *data,
                                 uint64_t len) {
  // A null pointer with length 0 is accepted and does not change the stream.
  if (!is_live(ctx) || (data == nullptr && len != 0)) return VN_CODEC_BAD_ARGUMENT;
  if (len != 0) digest_stream_update(stream_of(ctx), data, len);
  return VN_CODEC_OK;
}

int32_t vn_sdkcore_digest_final(vn_sdkcore_digest_context *ctx, unsigned char *out,
                                uint32_t *out_len) {
  if (!is_live(ctx) || out == nullptr || out_len == nullptr) return VN_CODEC_BAD_ARGUMENT;
  // A buffer that is too small leaves the stream live, so the caller can call again with more
  // room.
  if (*out_len < VN_DIGEST_LENGTH) return VN_CODEC_TOO_SMALL;
  // The whole capacity is cleared, but only the first VN_DIGEST_LENGTH bytes receive the digest.
  std::memset(out, 0, *out_len);
  digest_stream_final(stream_of(ctx), out);
  *out_len = VN_DIGEST_LENGTH;
  return VN_CODEC_OK;
}

}  // extern "C"
