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

// scrubbed<F, Frames>: a function with F's signature that runs F and then
// clears the Frames bytes below its own frame, which F's frames (and their
// callees') must fit in. F is called through a pointer the compiler cannot
// see through, so it is never inlined here: its locals stay below this
// frame, in the part that is cleared.
template <auto F, std::size_t Frames>
struct ScrubbedCall;
template <class... Args, void (*F)(Args...), std::size_t Frames>
struct ScrubbedCall<F, Frames> {
  static_assert(Frames <= kMaxStackScrub);
  static void run(Args... args) {
    void (*f)(Args...) = F;
    __asm__("" : "+r"(f));
    f(args...);
    scrub_stack_below(Frames);
  }
};
template <auto F, std::size_t Frames>
inline constexpr auto scrubbed = &ScrubbedCall<F, Frames>::run;

// True when the n bytes at a and b are equal; reads every byte either way.
bool equal_ct(const unsigned char *a, const unsigned char *b, std::size_t n);

}  // namespace vn::crypto
