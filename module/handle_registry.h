// The handles the module has handed out to JS. A BigInt from JS is only
// ever turned back into a pointer after it is found here as a live handle of
// the right kind, so 0n, a closed or ended handle, a handle of the other kind
// or any made-up number is answered without being dereferenced.
//
// Bindings consult and change the registry while holding core_call_mutex,
// together with the core call that uses or releases the handle, so a handle
// cannot be closed by one environment between another's check and its use.
#pragma once

#include <cstdint>

namespace vn::js {

enum class HandleKind : uint8_t { package, stream };

// Records a handle the core just made; false when it could not be recorded
// (out of memory), and the caller then releases the handle itself.
bool register_handle(HandleKind kind, const void *handle) noexcept;
bool is_live_handle(HandleKind kind, uint64_t bits) noexcept;
// Forgets a live handle; false when it was not live (nothing to release).
bool retire_handle(HandleKind kind, uint64_t bits) noexcept;

// The live handle of that kind behind `bits`, or null.
template <typename T>
T *live_handle(HandleKind kind, uint64_t bits) noexcept {
  return is_live_handle(kind, bits)
             ? reinterpret_cast<T *>(static_cast<uintptr_t>(bits))
             : nullptr;
}

}  // namespace vn::js
