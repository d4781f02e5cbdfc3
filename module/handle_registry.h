// The handles the module has handed out to JS. JS never sees an address:
// each open package or started stream gets a token, a 64-bit number drawn
// from a process-wide counter and never handed out again, so a closed handle
// stays dead even when the core later reuses its address. A token is only
// ever turned back into a pointer after it is found here as a live handle of
// the right kind, so 0n, a closed or ended handle, a handle of the other
// kind or any made-up number is answered without being dereferenced.
//
// Every handle belongs to the JS environment that opened or started it (the
// main thread, a worker, an ability's environment): when that environment is
// torn down its handles are retired with it. A package is then released once
// the calls still reading it end; a stream is ended at once and its partial
// output removed. Until then any environment may use the handle.
//
// The table's lock is held only for the instant of a lookup, an insertion or
// a removal, never around core work. A lookup hands out a shared reference
// to the handle's record; the core handle is released when the token has
// been retired and the last reference is gone, so closing a package while
// reads are still running lets them finish and releases it after the last.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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
  // The file a stream writes, as it was when the stream started: removed
  // when the stream is abandoned, unless something else took its name.
  void set_output(std::string path) noexcept;
  // Ends a stream whose owner went away (with `use` held by the caller) and
  // removes its partial output.
  void abandon_stream() noexcept;
  std::mutex use;

 private:
  HandleKind kind_;
  void *pointer_;
  std::string output_;
  dev_t output_dev_ = 0;
  ino_t output_ino_ = 0;
};

using HandleRef = std::shared_ptr<HandleRecord>;

// The environment a handle belongs to (its napi_env, as an opaque key).
using HandleOwner = const void *;

// An environment that may own handles from now on (at module load in it):
// true when it was not known yet (a module loaded twice in one environment
// is adopted once).
bool adopt_owner(HandleOwner owner) noexcept;
// Retires every handle `owner` holds and forgets it (at its teardown); a
// handle registered for it afterwards (an open that was still running) is
// released at once.
void release_owner(HandleOwner owner) noexcept;

// Records a handle the core just made for `owner` and returns its new token;
// on failure (out of memory, an owner torn down) the handle is released here
// and 0 returned. A null `pointer` gives 0. `output` is the file a stream
// writes.
uint64_t register_handle(HandleKind kind, void *pointer, HandleOwner owner,
                         const char *output = nullptr) noexcept;
// The live record of that kind behind `token`, or null.
HandleRef find_handle(HandleKind kind, uint64_t token) noexcept;
// Removes a live token from the table and returns its record (null when it
// was not live): the caller's reference is then the last but for those of
// calls still running.
HandleRef retire_handle(HandleKind kind, uint64_t token) noexcept;

}  // namespace vn::js
