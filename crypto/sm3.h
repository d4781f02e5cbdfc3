// SM3 (GB/T 32905) in steps, for the digest exports and for SM2, which
// builds its multi-part hashes from the same steps. Internal.
#pragma once

#include <cstdint>

namespace vn::crypto {

struct Sm3Context {
  uint32_t state[8];        // chaining value
  unsigned char block[64];  // bytes absorbed but not yet compressed
  uint32_t count;           // bytes held in block, 0 to 63 between calls
};

void sm3_init(Sm3Context *ctx);
void sm3_update(Sm3Context *ctx, const unsigned char *data, uint32_t len);
// Compresses ctx->block into ctx->state.
void sm3_compress(Sm3Context *ctx);
// Pads with the total message length `total_len` (bytes), compresses and
// writes the first n (1 to 32) digest bytes to out. Returns 0.
int sm3_finish(unsigned char *out, int n, Sm3Context *ctx, uint32_t total_len);
// One-shot: -1 if n is outside 1 to 32, else writes the first n bytes of
// SM3(data) and returns 0.
int sm3_digest(const unsigned char *data, uint32_t len, unsigned char *out,
               int n);

}  // namespace vn::crypto
