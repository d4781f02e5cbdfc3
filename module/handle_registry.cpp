#include "module/handle_registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

struct LiveHandle {
  HandleKind kind;
  HandleOwner owner;
  HandleRef record;
};
using HandleTable = std::unordered_map<uint64_t, LiveHandle>;
using OwnerSet = std::unordered_set<HandleOwner>;

// Both never destroyed: handles may outlive static teardown.
std::mutex table_mutex;
HandleTable &live_handles() {
  static auto *handles = new HandleTable();
  return *handles;
}
OwnerSet &live_owners() {
  static auto *owners = new OwnerSet();
  return *owners;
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

void HandleRecord::set_output(std::string path) noexcept {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  output_ = std::move(path);
  output_dev_ = st.st_dev;
  output_ino_ = st.st_ino;
}

void HandleRecord::abandon_stream() noexcept {
  void *stream = take();
  if (stream == nullptr) return;  // ended by its caller meanwhile
  vn_sdkcore_business_decompress_stream_end(
      static_cast<DecompressStream *>(stream));
  struct stat st {};
  if (!output_.empty() && ::lstat(output_.c_str(), &st) == 0 &&
      st.st_dev == output_dev_ && st.st_ino == output_ino_) {
    ::unlink(output_.c_str());
  }
}

bool adopt_owner(HandleOwner owner) noexcept {
  std::lock_guard lock(table_mutex);
  try {
    return live_owners().insert(owner).second;
  } catch (const std::bad_alloc &) {
    // Its handles are then refused: never one that outlives it unseen.
    return false;
  }
}

void release_owner(HandleOwner owner) noexcept {
  std::vector<LiveHandle> owned;
  {
    std::lock_guard lock(table_mutex);
    live_owners().erase(owner);
    for (auto it = live_handles().begin(); it != live_handles().end();) {
      if (it->second.owner != owner) {
        ++it;
        continue;
      }
      try {
        owned.push_back(std::move(it->second));
      } catch (const std::bad_alloc &) {
        // Dropped here instead: a package is still released after its last
        // read; a stream is ended, its output kept.
      }
      it = live_handles().erase(it);
    }
  }
  // Outside the table's lock: ending a stream may wait for a call feeding it
  // from another environment.
  for (LiveHandle &handle : owned) {
    if (handle.kind != HandleKind::stream) continue;
    std::lock_guard use(handle.record->use);
    handle.record->abandon_stream();
  }
}

uint64_t register_handle(HandleKind kind, void *pointer, HandleOwner owner,
                         const char *output) noexcept {
  if (pointer == nullptr) return 0;
  HandleRef record;
  try {
    record = std::make_shared<HandleRecord>(kind, pointer);
    if (output != nullptr) record->set_output(output);
  } catch (const std::bad_alloc &) {
    HandleRecord orphan(kind, pointer);  // releases the handle
    return 0;
  }
  std::unique_lock lock(table_mutex);
  try {
    if (live_owners().count(owner) != 0) {
      const uint64_t token = next_token();
      live_handles().emplace(token, LiveHandle{kind, owner, record});
      return token;
    }
  } catch (const std::bad_alloc &) {
  }
  lock.unlock();
  // Not recorded: `record` still owns the handle and releases it.
  if (kind == HandleKind::stream) {
    std::lock_guard use(record->use);
    record->abandon_stream();
  }
  return 0;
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
