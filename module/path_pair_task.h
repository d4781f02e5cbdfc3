// The asynchronous form of a core call on two paths, a source and a
// destination (extract, pack, convert, decompress a file), with progress
// where the call reports it, and the one prologue of the functions that
// take (from, to[, onProgress]).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "module/arguments.h"
#include "module/async_task.h"
#include "vornaltcore/progress.h"

namespace vn::js {

// "from -> to": what a failed call on two paths names in its message.
inline std::string path_pair_text(const OwnedBytes &from, const OwnedBytes &to) {
  return from.text() + " -> " + to.text();
}

class PathPairTask final : public AsyncTask {
 public:
  // A core call's progress form; calls without one take a lambda that
  // leaves the progress arguments unused.
  using Call = int32_t (*)(const char *from, const char *to, vn_progress_fn fn, void *user);

  PathPairTask(StatusFamily family, Call call, OwnedBytes from, OwnedBytes to)
      : family_(family), call_(call), from_(std::move(from)), to_(std::move(to)) {}

  void execute() noexcept override {
    const int32_t status = call_(from_.get(), to_.get(), progress_fn(), progress_user());
    if (status != 0) fail(family_, status, path_pair_text(from_, to_));
  }

 private:
  StatusFamily family_;
  Call call_;
  OwnedBytes from_, to_;
};

// What a function on two paths takes and how it fails: its argument names,
// and the status of a missing path or a bad callback.
struct PathPairCall {
  StatusFamily family;
  PathPairTask::Call call;
  const char *from_name;
  const char *to_name;
  int32_t bad_argument;
  bool reports_progress = true;
};

// Reads (from, to[, onProgress]) and starts the task: its promise.
napi_value start_path_pair(napi_env env, napi_callback_info info,
                           const PathPairCall &call);

}  // namespace vn::js
