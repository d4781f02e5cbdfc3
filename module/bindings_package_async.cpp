// The asynchronous package functions. Each reads and checks its arguments on
// the JS thread (a handle is looked up then, and the reference taken keeps
// the package open until the work is over, even when it is closed
// meanwhile), runs the core call on a worker thread and settles its promise.
#include <fcntl.h>

#include <string>

#include "common/fd.h"
#include "module/arguments.h"
#include "module/async_task.h"
#include "module/bindings.h"
#include "module/package_reads.h"
#include "module/path_pair_task.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

constexpr StatusFamily kQarc = StatusFamily::qarc;

class OpenTask : public AsyncTask {
 public:
  // The owner is the environment the call came from (see openQarcAsync), so the token opened on
  // the worker is registered to it.
  OpenTask(HandleOwner owner, OwnedBytes path)
      : owner_(owner), path_(std::move(path)) {}
  void execute() noexcept override {
    int32_t status = VN_QARC_OK;
    token_ = open_package_token(path_.get(), owner_, status);
    // A token of 0 means the open failed; the status it set rejects the promise, with the path as
    // the message.
    if (token_ == 0) fail(kQarc, status, path_.text());
  }
  napi_value resolution(napi_env env) override {
    return bigint_result(env, token_);
  }

 private:
  HandleOwner owner_;
  OwnedBytes path_;
  uint64_t token_ = 0;
};

// Bytes of an entry: all of it, or a range.
class ReadTask : public AsyncTask {
 public:
  // Offset 0 with size UINT64_MAX reads the whole entry (readFileInQarcAsync); other values read a
  // range (readChunkInQarcAsync).
  ReadTask(HandleRef package, OwnedBytes entry, uint64_t offset, uint64_t size)
      : package_(std::move(package)),
        entry_(std::move(entry)),
        offset_(offset),
        size_(size) {}
  void execute() noexcept override {
    const int32_t status =
        read_entry_range(*package_, entry_.get(), offset_, size_, bytes_);
    // The entry path names the failure; the bytes read so far are not returned.
    if (status != 0) fail(kQarc, status, entry_.text());
  }
  napi_value resolution(napi_env env) override {
    // The bytes move into the result, so resolution can hand them over only once.
    return bytes_result(env, std::move(bytes_));
  }

 private:
  HandleRef package_;
  OwnedBytes entry_;
  uint64_t offset_, size_;
  OwnedBytes bytes_;
};

// Opens the package in a range of a file through a duplicate of the
// caller's descriptor, made on the call: the caller may close its own at
// once.
class OpenFdTask : public AsyncTask {
 public:
  // caller_fd_ is kept only for the error text, so a failure names the descriptor the caller
  // passed, not the duplicate.
  OpenFdTask(HandleOwner owner, int caller_fd, common::Fd fd, uint64_t offset,
             uint64_t length)
      : owner_(owner),
        caller_fd_(caller_fd),
        fd_(std::move(fd)),
        offset_(offset),
        length_(length) {}
  void execute() noexcept override {
    int32_t status = VN_QARC_OK;
    token_ = open_package_fd_token(fd_.get(), offset_, length_, owner_, status);
    if (token_ == 0) {
      fail(kQarc, status, descriptor_range_text(caller_fd_, offset_, length_));
    }
    // The duplicate is closed on the worker once the open has been tried, on success and on
    // failure alike.
    fd_.reset();
  }
  napi_value resolution(napi_env env) override {
    return bigint_result(env, token_);
  }

 private:
  HandleOwner owner_;
  int caller_fd_;
  common::Fd fd_;
  uint64_t offset_, length_;
  uint64_t token_ = 0;
};

// Extracts every entry of an open package into a directory. progress_fn and progress_user come
// from AsyncTask and report to the callback given to AsyncTask::start in extractFromQarcAsync.
class ExtractHandleTask : public AsyncTask {
 public:
  ExtractHandleTask(HandleRef package, OwnedBytes dir)
      : package_(std::move(package)), dir_(std::move(dir)) {}
  void execute() noexcept override {
    const int32_t status = vn_sdkcore_business_extract_handle_progress(
        package_->get<QarcHandle>(), dir_.get(), progress_fn(),
        progress_user());
    if (status != 0) fail(kQarc, status, dir_.text());
  }

 private:
  HandleRef package_;
  OwnedBytes dir_;
};

// Writes one entry of an open package to a destination path. A failure names both paths through
// path_pair_text.
class StoreTask : public AsyncTask {
 public:
  StoreTask(HandleRef package, OwnedBytes entry, OwnedBytes dest)
      : package_(std::move(package)),
        entry_(std::move(entry)),
        dest_(std::move(dest)) {}
  void execute() noexcept override {
    const int32_t status = vn_sdkcore_business_store_file(
        package_->get<QarcHandle>(), entry_.get(), dest_.get());
    if (status != 0) fail(kQarc, status, path_pair_text(entry_, dest_));
  }

 private:
  HandleRef package_;
  OwnedBytes entry_, dest_;
};

}  // namespace

// Both paths are read and checked by start_path_pair; a bad path rejects with VN_QARC_ERR_OPEN,
// and the names given are the ones its messages use.
napi_value extractQarcAsync(napi_env env, napi_callback_info info) {
  return start_path_pair(env, info,
                         {kQarc, vn_sdkcore_business_extract_all_progress,
                          "packagePath", "targetDir", VN_QARC_ERR_OPEN});
}

napi_value packQarcAsync(napi_env env, napi_callback_info info) {
  return start_path_pair(env, info,
                         {kQarc, vn_sdkcore_business_pack_all_progress,
                          "sourceDir", "packagePath", VN_QARC_ERR_OPEN});
}

napi_value convertQarcAsync(napi_env env, napi_callback_info info) {
  // Conversion reports no progress.
  const PathPairTask::Call convert = [](const char *from, const char *to,
                                        vn_progress_fn, void *) {
    return vn_sdkcore_business_convert(from, to);
  };
  return start_path_pair(env, info,
                         {kQarc, convert, "plainPackagePath", "packagePath",
                          VN_QARC_ERR_OPEN, false});
}

// Only the path is checked here; the package is opened on the worker.
napi_value openQarcAsync(napi_env env, napi_callback_info info) {
  auto [path_arg] = fetch_args<1>(env, info);
  ArgumentCheck check(env);
  auto path = check.text(path_arg, "packagePath", VN_QARC_ERR_OPEN);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(env, std::make_unique<OpenTask>(env, std::move(*path)));
}

napi_value readFileInQarcAsync(napi_env env, napi_callback_info info) {
  auto [handle_arg, entry_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  // Every argument is checked before the single ok() test, and check.package takes the handle's
  // reference here on the JS thread.
  HandleRef package = check.package(handle_arg, "handle");
  auto entry = check.text(entry_arg, "entryPath", VN_QARC_ERR_NO_PATH);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<ReadTask>(std::move(package), std::move(*entry), 0,
                                      UINT64_MAX));
}

napi_value readChunkInQarcAsync(napi_env env, napi_callback_info info) {
  auto [handle_arg, entry_arg, offset_arg, size_arg] = fetch_args<4>(env, info);
  ArgumentCheck check(env);
  HandleRef package = check.package(handle_arg, "handle");
  auto entry = check.text(entry_arg, "entryPath", VN_QARC_ERR_NO_PATH);
  // The order is offset then size, the reverse of the synchronous
  // vornalt_sdkcore_fileReadChunkInQarc, which takes size before offset. A bad offset or size
  // rejects with VN_QARC_ERR_RANGE.
  const auto offset = check.whole(offset_arg, "offset", VN_QARC_ERR_RANGE);
  const auto size = check.whole(size_arg, "size", VN_QARC_ERR_RANGE);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<ReadTask>(std::move(package), std::move(*entry),
                                      *offset, *size));
}

napi_value storeFileInQarcAsync(napi_env env, napi_callback_info info) {
  auto [handle_arg, entry_arg, dest_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  HandleRef package = check.package(handle_arg, "handle");
  auto entry = check.text(entry_arg, "entryPath", VN_QARC_ERR_NO_PATH);
  // A missing entry path and a missing destination both reject with VN_QARC_ERR_NO_PATH.
  auto dest = check.text(dest_arg, "destinationPath", VN_QARC_ERR_NO_PATH);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<StoreTask>(std::move(package), std::move(*entry),
                                       std::move(*dest)));
}

napi_value openQarcFdAsync(napi_env env, napi_callback_info info) {
  auto [fd_arg, offset_arg, length_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  const auto range = check.descriptor_range(fd_arg, offset_arg, length_arg);
  if (!check.ok()) return check.rejection();
  // The duplicate is made on the JS thread before the call returns, so the caller may close its
  // own descriptor at once. F_DUPFD_CLOEXEC also keeps the duplicate from being inherited by a
  // program started through exec.
  common::Fd duplicate(::fcntl(range->fd, F_DUPFD_CLOEXEC, 0));
  if (!duplicate.ok()) {
    // A failed duplicate rejects at once with VN_QARC_ERR_OPEN, naming the caller's descriptor and
    // range; no task is started.
    return rejected_promise(
        env, status_error(env, kQarc, VN_QARC_ERR_OPEN,
                          descriptor_range_text(range->fd, range->offset,
                                                range->length)));
  }
  return AsyncTask::start(
      env, std::make_unique<OpenFdTask>(env, range->fd, std::move(duplicate),
                                        range->offset, range->length));
}

napi_value extractFromQarcAsync(napi_env env, napi_callback_info info) {
  auto [handle_arg, dir_arg, progress_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  HandleRef package = check.package(handle_arg, "handle");
  auto dir = check.text(dir_arg, "targetDir", VN_QARC_ERR_OPEN);
  // A bad progress argument rejects with VN_QARC_ERR_OPEN, the same status as a bad target
  // directory.
  napi_value on_progress = check.progress(progress_arg, VN_QARC_ERR_OPEN);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env,
      std::make_unique<ExtractHandleTask>(std::move(package), std::move(*dir)),
      on_progress);
}

}  // namespace vn::js
