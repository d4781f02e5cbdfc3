// Handling of secrets in memory: clearing keys, round keys, scalars and
// plaintext in a way the compiler may not drop as a dead store, and
// comparing secret-dependent bytes (authentication digests) in time that
// does not depend on where they differ. Both are defined out of line in a
// file built for the baseline processor, so no caller ever shares a copy
// compiled for an instruction set this processor may lack.
#pragma once

#include <cstddef>

namespace vn::crypto {

// Overwrites n bytes at p with zeros.
void secure_wipe(void *p, std::size_t n);

// Overwrites the n bytes of stack just below the caller's frame (n at
// most kMaxStackScrub): where the frames of the functions it has just
// called kept their temporaries. Code whose secrets pass through many
// small frames, or frames the compiler lays out, calls this once at the
// end instead of wiping each temporary.
//
// Never a tail call: a call in tail position becomes a jump, which puts
// the scrubbing frame where the caller's was, one caller's frame too high,
// and leaves the deepest bytes of the callees' frames as they were. The
// empty asm after the call keeps the call a call.
constexpr std::size_t kMaxStackScrub = 8192;
void scrub_stack_frames(std::size_t n);  // the clearing itself
[[gnu::always_inline]] inline void scrub_stack_below(std::size_t n) {
  scrub_stack_frames(n);
  __asm__ __volatile__("" : : : "memory");
}

// True when the n bytes at a and b are equal; reads every byte either way.
bool equal_ct(const unsigned char *a, const unsigned char *b, std::size_t n);

}  // namespace vn::crypto
