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
constexpr std::size_t kMaxStackScrub = 4096;
void scrub_stack_below(std::size_t n);

// True when the n bytes at a and b are equal; reads every byte either way.
bool equal_ct(const unsigned char *a, const unsigned char *b, std::size_t n);

}  // namespace vn::crypto
