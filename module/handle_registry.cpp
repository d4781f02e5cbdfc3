#include "module/handle_registry.h"

#include <new>
#include <unordered_map>

#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

struct LiveHandle {
  HandleKind kind;
  HandleRef record;
};
using HandleTable = std::unordered_map<uint64_t, LiveHandle>;

std::mutex table_mutex;
HandleTable &live_handles() {
  static auto *handles = new HandleTable();
  return *handles;  // never destroyed: handles may outlive static teardown
}

// Tokens are the images of 1, 2, 3, ... under multiplication by an odd
// constant modulo 2^63: a bijection, so no token repeats before 2^63 opens,
// none is 0, all are positive BigInts, and consecutive handles are far apart
// (a handle plus a small number is no other handle).
uint64_t next_counter = 0;
constexpr uint64_t kTokenMask = (uint64_t{1} << 63) - 1;
constexpr uint64_t kTokenFactor = 0x9E3779B97F4A7C15u;
uint64_t next_token() { return (++next_counter * kTokenFactor) & kTokenMask; }

}  // namespace

HandleRecord::~HandleRecord() {
  if (pointer_ == nullptr) return;
  if (kind_ == HandleKind::package) {
    vn_sdkcore_business_close(static_cast<QarcHandle *>(pointer_));
  } else {
    vn_sdkcore_business_decompress_stream_end(
        static_cast<DecompressStream *>(pointer_));
  }
}

uint64_t register_handle(HandleKind kind, void *pointer) noexcept {
  if (pointer == nullptr) return 0;
  HandleRef record;
  try {
    record = std::make_shared<HandleRecord>(kind, pointer);
  } catch (const std::bad_alloc &) {
    HandleRecord orphan(kind, pointer);  // releases the handle
    return 0;
  }
  std::lock_guard lock(table_mutex);
  try {
    const uint64_t token = next_token();
    live_handles().emplace(token, LiveHandle{kind, std::move(record)});
    return token;
  } catch (const std::bad_alloc &) {
    return 0;  // `record` still owns the handle and releases it
  }
}

HandleRef find_handle(HandleKind kind, uint64_t token) noexcept {
  std::lock_guard lock(table_mutex);
  const auto found = live_handles().find(token);
  if (found == live_handles().end() || found->second.kind != kind) return {};
  return found->second.record;
}

HandleRef retire_handle(HandleKind kind, uint64_t token) noexcept {
  std::lock_guard lock(table_mutex);
  const auto found = live_handles().find(token);
  if (found == live_handles().end() || found->second.kind != kind) return {};
  HandleRef record = std::move(found->second.record);
  live_handles().erase(found);
  return record;
}

}  // namespace vn::js
