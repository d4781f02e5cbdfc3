/*
 * Drives each task through its lifecycle. start creates the promise, sets up the optional progress
 * reference and thread-safe function, and queues the Node-API work. run calls execute on a worker
 * and marks it finished. finish, back on the JS thread, either queues the same work again for
 * another step or settles the promise and releases everything. Progress reports are throttled on
 * the worker and queued as Report objects, which deliver hands to the callback. ProgressState,
 * shared by deliver, final_progress and settle, holds the flag that stops late reports and the
 * first value the callback threw.
 */
#include "module/async_task.h"

#include <new>

#include "module/napi_call.h"

namespace vn::js {
namespace {

// The minimum gap between two queued reports; reports that arrive sooner are dropped, not delayed.
constexpr std::chrono::milliseconds kReportInterval{50};

// The thread-safe function's context, owned by it (freed by its finaliser,
// after the last queued report was handled or dropped).
struct ProgressState {
  bool finished = false;  // the work is over: queued reports are dropped
  // A one-element array holding what the callback threw first. The array,
  // not the value, is referenced: Node-API 8 makes references to objects
  // only, and a callback may throw a primitive (undefined, 0, 'x', 10n...).
  napi_ref thrown = nullptr;
};

// One report is heap-allocated per queued call and freed by deliver, whether or not it is
// delivered.
struct Report {
  uint64_t done;
  uint64_t total;
};

napi_value undefined_value(napi_env env) {
  napi_value undefined = nullptr;
  napi_get_undefined(env, &undefined);
  return undefined;
}

// Calls callback(done, total) with undefined as `this`, passing both counts as doubles, so counts
// above 2^53 lose precision. Only the first thrown value is kept; later exceptions are cleared and
// dropped. If the holder array cannot be built, the exception is lost.
void call_progress(napi_env env, napi_value callback, uint64_t done,
                   uint64_t total, ProgressState &state) {
  napi_value argv[2] = {nullptr, nullptr};
  napi_create_double(env, static_cast<double>(done), &argv[0]);
  napi_create_double(env, static_cast<double>(total), &argv[1]);
  napi_value ignored = nullptr;
  if (napi_call_function(env, undefined_value(env), callback, 2, argv,
                         &ignored) == napi_ok) {
    return;
  }
  bool pending = false;
  napi_is_exception_pending(env, &pending);
  if (!pending) return;
  napi_value exception = nullptr;
  napi_get_and_clear_last_exception(env, &exception);
  if (state.thrown != nullptr) return;
  napi_value holder = nullptr;
  if (napi_create_array_with_length(env, 1, &holder) == napi_ok &&
      napi_set_element(env, holder, 0, exception) == napi_ok) {
    napi_create_reference(env, holder, 1, &state.thrown);
  }
}

// Runs on the JS thread for every queued report (env is null when the
// function is torn down with reports still queued).
void deliver(napi_env env, napi_value callback, void *context, void *data) {
  // The unique_ptr frees the report on every path, including the early return.
  std::unique_ptr<Report> report(static_cast<Report *>(data));
  auto *state = static_cast<ProgressState *>(context);
  // `finished` is set by final_progress, so any report still queued after the final call is
  // dropped here.
  if (env == nullptr || callback == nullptr || state->finished) return;
  call_progress(env, callback, report->done, report->total, *state);
}

// The thread-safe function's finaliser: it frees the state and the reference to the thrown value
// together.
void release_state(napi_env env, void *data, void *) {
  std::unique_ptr<ProgressState> state(static_cast<ProgressState *>(data));
  if (state->thrown != nullptr) napi_delete_reference(env, state->thrown);
}

napi_value not_run_error(napi_env env) {
  napi_value message = nullptr;
  napi_value error = nullptr;
  napi_value code = nullptr;
  VN_NAPI_CALL(env, napi_create_string_utf8(env, "the work could not be run",
                                            NAPI_AUTO_LENGTH, &message));
  VN_NAPI_CALL(env, napi_create_error(env, nullptr, message, &error));
  VN_NAPI_CALL(env, napi_create_int32(env, -1, &code));
  VN_NAPI_CALL(env, napi_set_named_property(env, error, "code", code));
  return error;
}

// Gives null when the task has no channel, and callers read that as "no progress callback".
ProgressState *state_of(napi_threadsafe_function channel) {
  void *context = nullptr;
  if (channel == nullptr ||
      napi_get_threadsafe_function_context(channel, &context) != napi_ok) {
    return nullptr;
  }
  return static_cast<ProgressState *>(context);
}

napi_value resource_name(napi_env env) {
  napi_value name = nullptr;
  VN_NAPI_CALL(env, napi_create_string_utf8(env, "vornaltcore",
                                            NAPI_AUTO_LENGTH, &name));
  return name;
}

}  // namespace

// total_ is updated on every call, even a throttled one, so final_progress sees the latest total.
// The first report always goes out, because last_sent_ starts at the zero time point. Example:
// reports at 0, 30 and 60 ms queue the ones at 0 and 60; the one at 30 is dropped.
void ProgressReporter::report(uint64_t done, uint64_t total, void *user) {
  auto *reporter = static_cast<ProgressReporter *>(user);
  reporter->total_ = total;
  // The last report is made by the JS thread itself once the work is over.
  if (reporter->channel_ == nullptr || done >= total) return;
  const auto now = std::chrono::steady_clock::now();
  if (reporter->last_sent_ != std::chrono::steady_clock::time_point{} &&
      now - reporter->last_sent_ < kReportInterval) {
    return;
  }
  auto *queued = new (std::nothrow) Report{done, total};
  // A failed allocation or a refused queue drops this report without touching last_sent_, so the
  // next report is tried at once.
  if (queued == nullptr) return;
  if (napi_call_threadsafe_function(reporter->channel_, queued,
                                    napi_tsfn_nonblocking) != napi_ok) {
    delete queued;
    return;
  }
  reporter->last_sent_ = now;
}

AsyncTask::~AsyncTask() = default;

napi_value AsyncTask::resolution(napi_env env) { return undefined_value(env); }

bool AsyncTask::another_step(napi_env, bool) { return false; }

napi_value rejected_promise(napi_env env, napi_value error) {
  napi_deferred deferred = nullptr;
  napi_value promise = nullptr;
  VN_NAPI_CALL(env, napi_create_promise(env, &deferred, &promise));
  VN_NAPI_CALL(env, napi_reject_deferred(env, deferred, error));
  return promise;
}

// The promise is created first so that give_up can always reject it. In give_up, ran_ is still
// false, so settle rejects with not_run_error. The task is then destroyed when `task` leaves
// scope.
napi_value AsyncTask::start(napi_env env, std::unique_ptr<AsyncTask> task,
                            napi_value on_progress) {
  napi_value promise = nullptr;
  VN_NAPI_CALL(env, napi_create_promise(env, &task->deferred_, &promise));
  // Node-API refusing to set the work up (out of memory): the promise
  // rejects without the work having run.
  const auto give_up = [&] {
    task->settle(env);
    task->release(env);
    return promise;
  };
  if (on_progress != nullptr) {
    auto state = std::make_unique<ProgressState>();
    // The extra reference lets final_progress make the last call from the JS thread after the
    // channel has stopped delivering. The thread-safe function has an unlimited queue and one
    // initial thread.
    if (napi_create_reference(env, on_progress, 1, &task->on_progress_) !=
            napi_ok ||
        napi_create_threadsafe_function(env, on_progress, nullptr,
                                        resource_name(env), 0, 1, state.get(),
                                        release_state, state.get(), deliver,
                                        &task->progress_.channel_) != napi_ok) {
      return give_up();
    }
    state.release();  // now owned by the thread-safe function
  }
  if (napi_create_async_work(env, nullptr, resource_name(env), run, finish,
                             task.get(), &task->work_) != napi_ok ||
      napi_queue_async_work(env, task->work_) != napi_ok) {
    return give_up();
  }
  task.release();  // owned by the queued work until `finish`
  return promise;
}

// ran_ is set only after execute returns, which is how settle tells completed work from work that
// was never run.
void AsyncTask::run(napi_env, void *data) {
  auto *task = static_cast<AsyncTask *>(data);
  task->execute();
  task->ran_ = true;
}

// A status other than napi_ok clears ran_, so another_step is told it is cancelled and the promise
// rejects with code -1. A step that asks for more but cannot be queued is cancelled as well. Its
// ran_ is already false, so it too rejects as not run.
void AsyncTask::finish(napi_env env, napi_status status, void *data) {
  std::unique_ptr<AsyncTask> task(static_cast<AsyncTask *>(data));
  if (status != napi_ok) task->ran_ = false;
  const bool more = task->another_step(env, !task->ran_ || task->failed_);
  if (more && task->ran_ && !task->failed_) {
    task->ran_ = false;
    if (napi_queue_async_work(env, task->work_) == napi_ok) {
      task.release();  // owned by the queued work again
      return;
    }
    task->another_step(env, true);
  }
  task->settle(env);
  task->release(env);
}

// finished is set even on failure so that queued reports stop. The final done == total call is
// made only when the work ran and did not fail.
void AsyncTask::final_progress(napi_env env) {
  ProgressState *state = state_of(progress_.channel_);
  if (state == nullptr || on_progress_ == nullptr) return;
  state->finished = true;
  if (failed_ || !ran_) return;
  napi_value callback = nullptr;
  napi_get_reference_value(env, on_progress_, &callback);
  // The core's last report, which on success has done == total.
  const uint64_t total = progress_.total();
  if (callback != nullptr) call_progress(env, callback, total, total, *state);
}

// Precedence: a thrown callback value comes first, then work that was not run, then the recorded
// failure, and finally resolution. resolution() is called only on success, yet before the thrown
// check, so a task's result is built even when the promise rejects.
void AsyncTask::settle(napi_env env) {
  final_progress(env);
  napi_value value = failed_ || !ran_ ? nullptr : resolution(env);
  ProgressState *state = state_of(progress_.channel_);
  if (state != nullptr && state->thrown != nullptr) {
    napi_value holder = nullptr;
    napi_value thrown = nullptr;
    napi_get_reference_value(env, state->thrown, &holder);
    napi_get_element(env, holder, 0, &thrown);
    napi_reject_deferred(env, deferred_, thrown);
  } else if (!ran_) {
    napi_reject_deferred(env, deferred_, not_run_error(env));
  } else if (failed_) {
    napi_reject_deferred(env, deferred_,
                         status_error(env, family_, code_, subject_));
  } else {
    napi_resolve_deferred(env, deferred_,
                          value != nullptr ? value : undefined_value(env));
  }
  deferred_ = nullptr;
}

// Each handle is cleared after it is freed, so calling release a second time does nothing.
// Releasing the thread-safe function lets its finaliser free ProgressState later.
void AsyncTask::release(napi_env env) {
  if (work_ != nullptr) napi_delete_async_work(env, work_);
  work_ = nullptr;
  if (on_progress_ != nullptr) napi_delete_reference(env, on_progress_);
  on_progress_ = nullptr;
  if (progress_.channel_ != nullptr) {
    napi_release_threadsafe_function(progress_.channel_, napi_tsfn_release);
  }
  progress_.channel_ = nullptr;
}

}  // namespace vn::js
