// SM3 and SHA-256 in steps over any number of bytes (64-bit counts), on the
// compression each digest selects at run time. The state lives wherever the
// caller puts it: the public context of vn_sdkcore_digest_init, a stack
// variable of the SM2 code. Internal.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::crypto {

enum class DigestKind : uint32_t { kSm3 = 0, kSha256 = 1 };

struct DigestStream {
  uint32_t state[8];
  unsigned char block[64];  // bytes absorbed but not yet compressed
  uint64_t total;           // bytes absorbed so far
  uint32_t held;            // bytes in block, 0 to 63 between calls
  DigestKind kind;
  uint32_t live;  // kDigestLive while the stream may take data
};

inline constexpr uint32_t kDigestLive = 0x6453746d;

void digest_stream_init(DigestStream *s, DigestKind kind);
void digest_stream_update(DigestStream *s, const unsigned char *data, uint64_t len);
// Pads, writes the 32-byte digest and wipes the state.
void digest_stream_final(DigestStream *s, unsigned char out[32]);

}  // namespace vn::crypto
