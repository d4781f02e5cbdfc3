// The asynchronous form of a core call on two paths, a source and a
// destination (extract, pack, convert, decompress a file), with progress
// where the call reports it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "module/async_task.h"
#include "module/call_frame.h"
#include "vornaltcore/progress.h"

namespace vn::js {

// "from -> to": what a failed call on two paths names in its message.
inline std::string path_pair_text(const CallBuffer &from, const CallBuffer &to) {
  return std::string(from.get(), from.len) + " -> " + std::string(to.get(), to.len);
}

class PathPairTask final : public AsyncTask {
 public:
  // A core call's progress form; calls without one take a lambda that
  // leaves the progress arguments unused.
  using Call = int32_t (*)(const char *from, const char *to, vn_progress_fn fn, void *user);

  PathPairTask(StatusFamily family, Call call, CallBuffer from, CallBuffer to)
      : family_(family), call_(call), from_(std::move(from)), to_(std::move(to)) {}

  void execute() noexcept override {
    const int32_t status = call_(from_.get(), to_.get(), progress_fn(), progress_user());
    if (status != 0) fail(family_, status, path_pair_text(from_, to_));
  }

 private:
  StatusFamily family_;
  Call call_;
  CallBuffer from_, to_;
};

}  // namespace vn::js
