// The loops that every vector implementation shares around its block
// functions. Included by one implementation file each, compiled with that
// file's instruction set.
#pragma once

#include <cstdint>

#include "crypto/base64/base64.h"

namespace vn::crypto {

namespace {

// Encodes kBytes input bytes (a multiple of 3) per block while kReach bytes
// can be read. Where a block reads no further than it encodes, the whole
// groups left over go through the block once more, over the input's last
// kBytes bytes (it writes again, the same, some characters already
// written): as free of table lookups as the blocks, and much cheaper than
// the scalar encoder's arithmetic group by group. The scalar encoder writes
// the rest; groups line up because every block starts and ends on a group
// boundary.
template <uint64_t kBytes, uint64_t kReach, class Block>
inline uint64_t encode_blocks(const unsigned char *data, uint64_t n,
                              unsigned char *out, Block block) {
  static_assert(kBytes % 3 == 0 && kReach >= kBytes);
  uint64_t i = 0;
  unsigned char *o = out;
  for (; i + kReach <= n; i += kBytes, o += kBytes / 3 * 4) block(data + i, o);
  if (kReach == kBytes && n >= kBytes && n - i >= 3) {
    const uint64_t end = i + (n - i) / 3 * 3;
    const uint64_t j = (n - kBytes) / 3 * 3;  // j + kBytes >= n - 2 >= end
    block(data + j, out + j / 3 * 4);
    o = out + end / 3 * 4;
    i = end;
  }
  return static_cast<uint64_t>(o - out) + base64_encode_scalar(data + i, n - i, o);
}

// Decodes kChars characters (a multiple of 4) per block while the walk
// holds no partial group and the block is all alphabet characters (block
// returns false otherwise and writes nothing that counts). A rejected block
// goes to the scalar walk, which takes it to its end and on to the next
// group boundary; then the blocks start again, wherever that is.
template <uint64_t kChars, class Block>
inline uint64_t decode_blocks(const unsigned char *text, uint64_t n,
                              unsigned char *out, Block block) {
  static_assert(kChars % 4 == 0);
  Base64DecodeState s{0, out, 0, 0, false};
  while (s.i + kChars <= n) {
    if (s.held == 0 && block(text + s.i, s.o)) {
      s.i += kChars;
      s.o += kChars / 4 * 3;
      continue;
    }
    base64_decode_walk(text, n, s, s.i + kChars);
    if (s.stopped) break;
  }
  return base64_decode_finish(text, n, s, out);
}

}  // namespace

}  // namespace vn::crypto
