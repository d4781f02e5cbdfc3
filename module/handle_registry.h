// The handles the module has handed out to JS. JS never sees an address:
// each open package or started stream gets a token, a 64-bit number drawn
// from a process-wide counter and never handed out again, so a closed handle
// stays dead even when the core later reuses its address. A token is only
// ever turned back into a pointer after it is found here as a live handle of
// the right kind, so 0n, a closed or ended handle, a handle of the other
// kind or any made-up number is answered without being dereferenced.
//
// The table's lock is held only for the instant of a lookup, an insertion or
// a removal, never around core work. A lookup hands out a shared reference
// to the handle's record; the core handle is released when the token has
// been retired and the last reference is gone, so closing a package while
// reads are still running lets them finish and releases it after the last.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace vn::js {

enum class HandleKind : uint8_t { package, stream };

// One live core handle. A package handle is shared by every reader at once
// (the core is reentrant on one handle); a stream is used by one caller at a
// time, under `use`.
class HandleRecord {
 public:
  HandleRecord(HandleKind kind, void *pointer) noexcept
      : kind_(kind), pointer_(pointer) {}
  ~HandleRecord();  // releases the core handle unless it was taken
  HandleRecord(const HandleRecord &) = delete;
  HandleRecord &operator=(const HandleRecord &) = delete;

  template <typename T>
  T *get() const noexcept {
    return static_cast<T *>(pointer_);
  }
  // Takes the core handle away from the record (a stream being ended by its
  // caller, who wants its status); call with `use` held.
  void *take() noexcept {
    void *pointer = pointer_;
    pointer_ = nullptr;
    return pointer;
  }
  std::mutex use;

 private:
  HandleKind kind_;
  void *pointer_;
};

using HandleRef = std::shared_ptr<HandleRecord>;

// Records a handle the core just made and returns its new token; on failure
// (out of memory) the handle is released here and 0 returned. A null
// `pointer` gives 0.
uint64_t register_handle(HandleKind kind, void *pointer) noexcept;
// The live record of that kind behind `token`, or null.
HandleRef find_handle(HandleKind kind, uint64_t token) noexcept;
// Removes a live token from the table and returns its record (null when it
// was not live): the caller's reference is then the last but for those of
// calls still running.
HandleRef retire_handle(HandleKind kind, uint64_t token) noexcept;

}  // namespace vn::js
