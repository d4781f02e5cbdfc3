#include "module/handle_registry.h"

#include <mutex>
#include <unordered_map>

namespace vn::js {
namespace {

std::mutex registry_mutex;
std::unordered_map<uint64_t, HandleKind> &live_handles() {
  static auto *handles = new std::unordered_map<uint64_t, HandleKind>();
  return *handles;  // never destroyed: handles may outlive static teardown
}

}  // namespace

void register_handle(HandleKind kind, const void *handle) {
  if (handle == nullptr) return;
  std::lock_guard lock(registry_mutex);
  live_handles()[reinterpret_cast<uintptr_t>(handle)] = kind;
}

bool is_live_handle(HandleKind kind, uint64_t bits) {
  std::lock_guard lock(registry_mutex);
  const auto found = live_handles().find(bits);
  return found != live_handles().end() && found->second == kind;
}

bool retire_handle(HandleKind kind, uint64_t bits) {
  std::lock_guard lock(registry_mutex);
  const auto found = live_handles().find(bits);
  if (found == live_handles().end() || found->second != kind) return false;
  live_handles().erase(found);
  return true;
}

}  // namespace vn::js
