// Clearing of keys, round keys and plaintext that the compiler may not
// drop as a dead store.
#pragma once

#include <cstddef>
#include <cstring>

inline void secure_wipe(void *p, std::size_t n) {
  std::memset(p, 0, n);
  // The empty asm that may read p keeps the stores above.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}
