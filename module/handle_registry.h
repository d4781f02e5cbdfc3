// The handles the module has handed out to JS. A BigInt from JS is only
// ever turned back into a pointer after it is found here as a live handle of
// the right kind, so 0n, a closed or ended handle, a handle of the other kind
// or any made-up number is answered without being dereferenced.
#pragma once

#include <cstdint>

namespace vn::js {

enum class HandleKind : uint8_t { package, stream };

void register_handle(HandleKind kind, const void *handle);
bool is_live_handle(HandleKind kind, uint64_t bits);
// Forgets a live handle; false when it was not live (nothing to release).
bool retire_handle(HandleKind kind, uint64_t bits);

// The live handle of that kind behind `bits`, or null.
template <typename T>
T *live_handle(HandleKind kind, uint64_t bits) {
  return is_live_handle(kind, bits)
             ? reinterpret_cast<T *>(static_cast<uintptr_t>(bits))
             : nullptr;
}

}  // namespace vn::js
