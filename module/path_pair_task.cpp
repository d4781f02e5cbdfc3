/*
 * Reads (from, to[, onProgress]) once for every two-path function and hands the owned paths to a
 * PathPairTask, whose promise is returned.
 */
#include "module/path_pair_task.h"

namespace vn::js {

napi_value start_path_pair(napi_env env, napi_callback_info info,
                           const PathPairCall &call) {
  auto [from_arg, to_arg, progress_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  auto from = check.text(from_arg, call.from_name, call.bad_argument);
  auto to = check.text(to_arg, call.to_name, call.bad_argument);
  napi_value on_progress =
      call.reports_progress ? check.progress(progress_arg, call.bad_argument)
                            : nullptr;
  // Both paths and the callback are checked before any task exists, so a bad argument gives a
  // rejected promise.
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env,
      std::make_unique<PathPairTask>(call.family, call.call, std::move(*from),
                                     std::move(*to)),
      on_progress);
}

}  // namespace vn::js
