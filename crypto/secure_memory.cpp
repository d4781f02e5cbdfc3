#include "crypto/secure_memory.h"

#include <cstring>

namespace vn::crypto {

void secure_wipe(void *p, std::size_t n) {
  std::memset(p, 0, n);
  // The empty asm that may read p keeps the stores above.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Not inlined, so that `area` lies in a frame of its own, where the
// caller's callees had theirs. With GCC the clearing runs down from the
// caller's stack pointer at the call (the frame's canonical address), less
// the return address on x86-64, not from the top of `area`: the slot
// right under the return address, where a callee keeps its first spilled
// value, lies above any 16-byte aligned array (and a canary would sit
// there too). `area` only reserves the bytes, which this leaf function
// uses for nothing else. Elsewhere (another compiler's frame address, or
// the address sanitizer's frames, which may put `area` off the stack) the
// clearing starts at the top of `area`. Plain 16-byte stores: the areas
// are small and cleared often, where a string store or a call to memset
// would cost more than the clearing.
[[gnu::noinline, gnu::no_stack_protector]] void scrub_stack_frames(std::size_t n) {
  using Chunk = unsigned long long __attribute__((vector_size(16), aligned(8)));
  unsigned char area[kMaxStackScrub + 16];
  __asm__ __volatile__("" : : "r"(area) : "memory");
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
  auto *top = static_cast<unsigned char *>(__builtin_dwarf_cfa());
#if defined(__x86_64__)
  top -= 8;
#endif
#else
  unsigned char *top = area + sizeof area;
#endif
  if (n > kMaxStackScrub) n = kMaxStackScrub;
  n = (n + 15) & ~std::size_t{15};
  unsigned char *p = top - n;
  for (std::size_t i = 0; i < n; i += 16) {
    *reinterpret_cast<Chunk *>(p + i) = Chunk{0, 0};
    // Keeps the loop a loop of stores, not a call to memset.
    __asm__ __volatile__("" : : "r"(p + i) : "memory");
  }
}

bool equal_ct(const unsigned char *a, const unsigned char *b, std::size_t n) {
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i) {
    diff |= a[i] ^ b[i];
    // Hides diff from the optimiser, which could otherwise stop at the
    // first difference.
    __asm__("" : "+r"(diff));
  }
  return diff == 0;
}

}  // namespace vn::crypto
