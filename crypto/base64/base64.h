// Base64 implementations behind one dispatch (see crypto/encoding.h for the
// operations). Every implementation gives byte-for-byte the same output as
// the scalar one: the vector ones run whole blocks of clean text (alphabet
// characters only) and leave everything else to the scalar walk. Internal.
#pragma once

#include <cstdint>

#include "crypto/dispatch.h"

namespace vn::crypto {

struct Base64Impl {
  const char *name;
  bool (*supported)();
  // Same contracts as base64_encode_into and base64_decode_into.
  uint64_t (*encode)(const unsigned char *data, uint64_t n, unsigned char *out);
  uint64_t (*decode)(const unsigned char *text, uint64_t n, unsigned char *out);
};

// The implementations, fastest first, and the one in use (crypto/dispatch.h).
extern Dispatch<Base64Impl> base64_dispatch;
inline const Base64Impl *base64_impl() { return base64_dispatch.current(); }

// The scalar decoder's walk, shared so that vector decoders hand it the
// text they cannot take whole and pick up again once it holds no partial
// group.
struct Base64DecodeState {
  uint64_t i;        // next text byte
  unsigned char *o;  // next output byte
  uint32_t group;    // 6-bit values of the partial group
  unsigned held;     // how many characters the partial group holds
  bool stopped;      // an '=' ended the walk
};

// Walks the text from s.i until s.i >= until with no partial group held,
// or to the end of the text, or to an '='.
void base64_decode_walk(const unsigned char *text, uint64_t n,
                        Base64DecodeState &s, uint64_t until);
// Walks to the end and writes the trailing partial group; returns the
// number of bytes written since `out`.
uint64_t base64_decode_finish(const unsigned char *text, uint64_t n,
                              Base64DecodeState &s, unsigned char *out);
// The scalar encoder, for the tail after the last whole vector block.
uint64_t base64_encode_scalar(const unsigned char *data, uint64_t n,
                              unsigned char *out);

extern const Base64Impl base64_scalar_impl;
#if defined(__x86_64__)
extern const Base64Impl base64_avx2_impl;
extern const Base64Impl base64_avx512vbmi_impl;
#endif
#if defined(__aarch64__)
extern const Base64Impl base64_neon_impl;
#endif

}  // namespace vn::crypto
