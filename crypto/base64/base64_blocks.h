// The loops that every vector implementation shares around its block
// functions. Included by one implementation file each, compiled with that
// file's instruction set.
#pragma once

#include <cstdint>
#include <cstring>

#include "crypto/base64/base64.h"

namespace vn::crypto {

namespace {

// Encodes kBytes input bytes (a multiple of 3) per block while kReach bytes
// can be read. Where a block reads no further than it encodes, the whole
// groups left over go through the block once more, over the input's last
// kBytes bytes (it writes again, the same, some characters already
// written). Whole groups still left (an input shorter than a block, or a
// block that reads further than it encodes) go through the block from a
// zeroed copy, the final partial group with them: as free of table lookups
// as the blocks, and much cheaper than the scalar encoder's arithmetic
// group by group, which is left only a final partial group. Groups line up
// because every block starts and ends on a group boundary.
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
  if (n - i < 3) return static_cast<uint64_t>(o - out) + base64_encode_scalar(data + i, n - i, o);
  alignas(16) unsigned char in_copy[kReach];
  alignas(16) unsigned char text[kBytes / 3 * 4];
  while (i < n) {
    const uint64_t m = n - i < kBytes ? n - i : kBytes;
    std::memset(in_copy, 0, sizeof in_copy);
    std::memcpy(in_copy, data + i, m);
    block(in_copy, text);
    // A partial group's missing bytes encode as zero bits: its leading
    // characters are right, and '=' replaces the rest.
    const uint64_t chars = (m + 2) / 3 * 4;
    std::memcpy(o, text, chars);
    if (m % 3 != 0) o[chars - 1] = '=';
    if (m % 3 == 1) o[chars - 2] = '=';
    o += chars;
    i += m;
  }
  // Cleared in place (fixed sizes: a few stores, not a call), the empty
  // asm that may read them keeping the stores.
  std::memset(in_copy, 0, sizeof in_copy);
  std::memset(text, 0, sizeof text);
  __asm__ __volatile__("" : : "r"(in_copy), "r"(text) : "memory");
  return static_cast<uint64_t>(o - out);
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
