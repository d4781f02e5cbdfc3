// The asynchronous package functions. Each reads and checks its arguments on
// the JS thread (a handle is looked up then, and the reference taken keeps
// the package open until the work is over, even when it is closed
// meanwhile), runs the core call on a worker thread and settles its promise.
#include <sys/stat.h>

#include <string>

#include "common/fd.h"
#include "module/async_arguments.h"
#include "module/async_task.h"
#include "module/bindings.h"
#include "module/package_reads.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

// Every failure recorded by these tasks belongs to the qarc status family, so the rejection's code
// is read as a package status.
constexpr StatusFamily kQarc = StatusFamily::qarc;

// Returns the file's size in bytes, or 0 when stat fails or reports a size of zero or less. A
// missing path therefore yields 0 instead of an error, which makes it usable as a progress total.
uint64_t file_size(const char *path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && st.st_size > 0
             ? static_cast<uint64_t>(st.st_size)
             : 0;
}

// Builds the "from -> to" subject of a failure message. Each part is copied by its recorded
// length, so the text ends exactly at len.
std::string into(const CallBuffer &from, const CallBuffer &to) {
  return std::string(from.get(), from.len) + " -> " +
         std::string(to.get(), to.len);
}

std::string text_of(const CallBuffer &text) {
  return std::string(text.get(), text.len);
}

// Extracts a whole package into a directory. The package's size is handed to set_progress_total
// before extraction starts, while the file is known to exist.
class ExtractTask : public AsyncTask {
 public:
  ExtractTask(CallBuffer package, CallBuffer dir)
      : package_(std::move(package)), dir_(std::move(dir)) {}
  void execute() noexcept override {
    set_progress_total(file_size(package_.get()));
    const int32_t status =
        vn_sdkcore_business_extract_all(package_.get(), dir_.get());
    // The status goes to fail() unchanged, so the promise rejects with the core's own code and
    // both paths.
    if (status != 0) fail(kQarc, status, into(package_, dir_));
  }

 private:
  CallBuffer package_, dir_;
};

// Packs a directory into a package. The progress total is taken only after packing, because the
// package file is written by the call. It is taken even on failure, but final_progress makes no
// final call then.
class PackTask : public AsyncTask {
 public:
  PackTask(CallBuffer source, CallBuffer package)
      : source_(std::move(source)), package_(std::move(package)) {}
  void execute() noexcept override {
    const int32_t status =
        vn_sdkcore_business_pack_all(source_.get(), package_.get());
    if (status != 0) fail(kQarc, status, into(source_, package_));
    set_progress_total(file_size(package_.get()));
  }

 private:
  CallBuffer source_, package_;
};

// Converts a plain package into a package. It is started without a progress callback, so it makes
// no reports.
class ConvertTask : public AsyncTask {
 public:
  ConvertTask(CallBuffer source, CallBuffer package)
      : source_(std::move(source)), package_(std::move(package)) {}
  void execute() noexcept override {
    const int32_t status =
        vn_sdkcore_business_convert(source_.get(), package_.get());
    if (status != 0) fail(kQarc, status, into(source_, package_));
  }

 private:
  CallBuffer source_, package_;
};

// Opens a package and resolves with its token as a BigInt. A token of 0 is the only failure signal
// open_package gives.
class OpenTask : public AsyncTask {
 public:
  explicit OpenTask(CallBuffer path) : path_(std::move(path)) {}
  void execute() noexcept override {
    token_ = open_package(path_.get());
    if (token_ != 0) return;
    // The open reports no status: a file that cannot be read at all is
    // told from one whose contents are no package.
    const bool readable = common::open_read(path_.get()).ok();
    fail(kQarc, readable ? VN_QARC_ERR_INDEX : VN_QARC_ERR_OPEN,
         text_of(path_));
  }
  napi_value resolution(napi_env env) override {
    return bigint_result(env, token_);
  }

 private:
  CallBuffer path_;
  uint64_t token_ = 0;
};

// Bytes of an entry: all of it, or a range.
class ReadTask : public AsyncTask {
 public:
  // Reads `size` bytes from `offset` in an entry. readFileInQarcAsync passes 0 and UINT64_MAX to
  // mean the whole entry. The HandleRef keeps the package open while the worker reads.
  ReadTask(HandleRef package, CallBuffer entry, uint64_t offset, uint64_t size)
      : package_(std::move(package)),
        entry_(std::move(entry)),
        offset_(offset),
        size_(size) {}
  void execute() noexcept override {
    const int32_t status =
        read_entry_range(*package_, entry_.get(), offset_, size_, bytes_);
    if (status != 0) fail(kQarc, status, text_of(entry_));
  }
  napi_value resolution(napi_env env) override {
    // An empty read resolves with a plain zero-length ArrayBuffer rather than an external one
    // wrapping no data.
    if (bytes_.size == 0) {
      napi_value empty = nullptr;
      napi_create_arraybuffer(env, 0, nullptr, &empty);
      return empty;
    }
    // Ownership of the read bytes moves into the resulting buffer, so bytes_ no longer holds them
    // after this.
    return external_bytes_result(env, std::move(bytes_.data), bytes_.size);
  }

 private:
  HandleRef package_;
  CallBuffer entry_;
  uint64_t offset_, size_;
  WholeEntry bytes_;
};

// Writes one entry of an open package to a destination file, going through the handle's
// QarcHandle.
class StoreTask : public AsyncTask {
 public:
  StoreTask(HandleRef package, CallBuffer entry, CallBuffer dest)
      : package_(std::move(package)),
        entry_(std::move(entry)),
        dest_(std::move(dest)) {}
  void execute() noexcept override {
    const int32_t status = vn_sdkcore_business_store_file(
        package_->get<QarcHandle>(), entry_.get(), dest_.get());
    if (status != 0) fail(kQarc, status, into(entry_, dest_));
  }

 private:
  HandleRef package_;
  CallBuffer entry_, dest_;
};

}  // namespace

// Every argument is read before ok() is checked, so the check records only the first bad one. An
// undefined progress argument gives null, and the task then gets no progress channel.
napi_value extractQarcAsync(napi_env env, napi_callback_info info) {
  auto [package_arg, dir_arg, progress_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  auto package = check.text(package_arg, "packagePath", VN_QARC_ERR_OPEN);
  auto dir = check.text(dir_arg, "targetDir", VN_QARC_ERR_OPEN);
  napi_value on_progress = check.progress(progress_arg, VN_QARC_ERR_OPEN);
  // The optionals are dereferenced only after ok(), which guarantees that each of them holds a
  // value.
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<ExtractTask>(std::move(*package), std::move(*dir)),
      on_progress);
}

napi_value packQarcAsync(napi_env env, napi_callback_info info) {
  auto [source_arg, package_arg, progress_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  auto source = check.text(source_arg, "sourceDir", VN_QARC_ERR_OPEN);
  auto package = check.text(package_arg, "packagePath", VN_QARC_ERR_OPEN);
  napi_value on_progress = check.progress(progress_arg, VN_QARC_ERR_OPEN);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<PackTask>(std::move(*source), std::move(*package)),
      on_progress);
}

napi_value convertQarcAsync(napi_env env, napi_callback_info info) {
  auto [source_arg, package_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  auto source = check.text(source_arg, "plainPackagePath", VN_QARC_ERR_OPEN);
  auto package = check.text(package_arg, "packagePath", VN_QARC_ERR_OPEN);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(env, std::make_unique<ConvertTask>(
                                   std::move(*source), std::move(*package)));
}

napi_value openQarcAsync(napi_env env, napi_callback_info info) {
  auto [path_arg] = fetch_args<1>(env, info);
  ArgumentCheck check(env);
  auto path = check.text(path_arg, "packagePath", VN_QARC_ERR_OPEN);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(env, std::make_unique<OpenTask>(std::move(*path)));
}

napi_value readFileInQarcAsync(napi_env env, napi_callback_info info) {
  auto [handle_arg, entry_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  // The handle is looked up here on the JS thread. A dead or non-BigInt handle is refused with
  // -3001.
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
  // Offset and size are each checked to lie from 0 to 2^53 - 1, and fail with VN_QARC_ERR_RANGE
  // otherwise. Whether they fit inside the entry is left to read_entry_range.
  const auto offset = check.index(offset_arg, "offset", VN_QARC_ERR_RANGE);
  const auto size = check.index(size_arg, "size", VN_QARC_ERR_RANGE);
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
  auto dest = check.text(dest_arg, "destinationPath", VN_QARC_ERR_NO_PATH);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<StoreTask>(std::move(package), std::move(*entry),
                                       std::move(*dest)));
}

}  // namespace vn::js
