#include "module/handle_registry.h"

#include <mutex>
#include <new>
#include <unordered_map>

namespace vn::js {
namespace {

// The kind lives in a type of this file only, so the container's code gets
// internal linkage and stays out of the library's export table.
struct LiveHandle {
  HandleKind kind;
};
using HandleTable = std::unordered_map<uint64_t, LiveHandle>;

std::mutex registry_mutex;
HandleTable &live_handles() {
  static auto *handles = new HandleTable();
  return *handles;  // never destroyed: handles may outlive static teardown
}

}  // namespace

bool register_handle(HandleKind kind, const void *handle) noexcept {
  if (handle == nullptr) return false;
  std::lock_guard lock(registry_mutex);
  try {
    // emplace rather than operator[]: the latter would make this library
    // export std::piecewise_construct in unoptimised builds.
    const auto [slot, added] = live_handles().emplace(
        reinterpret_cast<uintptr_t>(handle), LiveHandle{kind});
    if (!added) slot->second = LiveHandle{kind};
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

bool is_live_handle(HandleKind kind, uint64_t bits) noexcept {
  std::lock_guard lock(registry_mutex);
  const auto found = live_handles().find(bits);
  return found != live_handles().end() && found->second.kind == kind;
}

bool retire_handle(HandleKind kind, uint64_t bits) noexcept {
  std::lock_guard lock(registry_mutex);
  const auto found = live_handles().find(bits);
  if (found == live_handles().end() || found->second.kind != kind) return false;
  live_handles().erase(found);
  return true;
}

}  // namespace vn::js
