// Work off the JS thread: a task reads its arguments on the JS thread, runs
// its core call on a worker thread (Node-API asynchronous work), and settles
// a promise back on the JS thread: resolved with its result, or rejected
// with an Error {code, message} of rejection.h.
//
// Progress: a task started with an onProgress function hands
// `progress_fn()` / `progress_user()` to a core call that reports progress.
// Reports reach the JS thread through a thread-safe function, at most one
// every 50 ms; after the work succeeds, one final call with done = total is
// made right before the promise resolves, and no report arrives after it.
// A progress callback that throws makes the promise reject with what it
// threw once the work is over.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "module/napi_host.h"
#include "module/rejection.h"

namespace vn::js {

class AsyncTask;

// Counts and throttles the core's progress reports on the worker thread.
class ProgressReporter {
 public:
  // The core's callback (vn_progress_fn); `user` is the reporter.
  static void report(uint64_t done, uint64_t total, void *user);

  uint64_t total() const { return total_; }

 private:
  friend class AsyncTask;
  napi_threadsafe_function channel_ = nullptr;
  std::chrono::steady_clock::time_point last_sent_{};
  uint64_t total_ = 0;
};

class AsyncTask {
 public:
  virtual ~AsyncTask();
  AsyncTask() = default;
  AsyncTask(const AsyncTask &) = delete;
  AsyncTask &operator=(const AsyncTask &) = delete;

  // Runs on a worker thread: the core call. No Node-API call may be made.
  virtual void execute() noexcept = 0;
  // Runs on the JS thread once `execute` succeeded: the value the promise
  // resolves with (undefined by default).
  virtual napi_value resolution(napi_env env);
  // Runs on the JS thread after each `execute` that did not fail: true to
  // run `execute` again (work done in steps, with JS running between them),
  // false to settle. Also called with `cancelled` when the work will not run
  // again (the environment is going away), to release what it holds.
  virtual bool another_step(napi_env env, bool cancelled);

  // Queues `task` and returns its promise. `on_progress` is a function or
  // null. When Node-API cannot set the work up the promise rejects at once
  // with {code: -1, message: "the work could not be run"}.
  static napi_value start(napi_env env, std::unique_ptr<AsyncTask> task,
                          napi_value on_progress = nullptr);

 protected:
  // Records the failure the promise rejects with.
  void fail(StatusFamily family, int32_t code, std::string subject) {
    failed_ = true;
    family_ = family;
    code_ = code;
    subject_ = std::move(subject);
  }
  bool failed() const { return failed_; }

  // For core calls that report progress.
  static constexpr auto progress_fn() { return &ProgressReporter::report; }
  void *progress_user() { return &progress_; }

 private:
  static void run(napi_env env, void *data);
  static void finish(napi_env env, napi_status status, void *data);
  void settle(napi_env env);
  void final_progress(napi_env env);
  void release(napi_env env);

  napi_async_work work_ = nullptr;
  napi_deferred deferred_ = nullptr;
  napi_ref on_progress_ = nullptr;
  ProgressReporter progress_;
  bool ran_ = false;  // execute() ran to its end
  bool failed_ = false;
  StatusFamily family_ = StatusFamily::qarc;
  int32_t code_ = 0;
  std::string subject_;
};

// A promise already rejected with `error` (for bad arguments).
napi_value rejected_promise(napi_env env, napi_value error);

}  // namespace vn::js
