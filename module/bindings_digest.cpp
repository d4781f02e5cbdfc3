// Digests of bytes and of files: digest (sync), digestAsync and
// digestFileAsync (on a worker thread). Algorithm names are 'sm3' and
// 'sha256' in any case; the result is 64 lowercase hexadecimal digits.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/fd.h"
#include "common/full_io.h"
#include "module/arguments.h"
#include "module/async_task.h"
#include "module/bindings.h"
#include "module/napi_call.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

constexpr int32_t kBadArgument = VN_CODEC_BAD_ARGUMENT;

std::optional<uint32_t> read_algorithm(ArgumentCheck &check,
                                       napi_value value) {
  const auto position =
      check.choice(value, "algorithm", kBadArgument, {"sm3", "sha256"});
  if (!position) return std::nullopt;
  return *position == 0 ? VN_DIGEST_SM3 : VN_DIGEST_SHA256;
}

// Hashes bytes handed over in pieces.
class Digester {
 public:
  explicit Digester(uint32_t algorithm) {
    vn_sdkcore_digest_init(&context_, algorithm);
  }
  void update(const unsigned char *data, std::size_t size) {
    vn_sdkcore_digest_update(&context_, data, size);
  }
  // The 32 bytes; `len` their count.
  void finish(unsigned char (&out)[VN_DIGEST_LENGTH], uint32_t &len) {
    len = VN_DIGEST_LENGTH;
    vn_sdkcore_digest_final(&context_, out, &len);
  }

 private:
  vn_sdkcore_digest_context context_;
};

// Work on a worker thread that ends in a digest.
class DigestTask : public AsyncTask {
 public:
  napi_value resolution(napi_env env) override {
    return hex_result(env, digest_, digest_len_);
  }

 protected:
  unsigned char digest_[VN_DIGEST_LENGTH] = {};
  uint32_t digest_len_ = 0;
};

// Bytes hashed on a worker thread. A string is copied whole when the call
// is made. An ArrayBuffer or a view is copied one piece at a time on the JS
// thread, each piece hashed on a worker before the next is copied, so that
// the JS thread is never held for more than one piece's copy; the source is
// read again through a reference before each piece, and one that was
// detached or resized meanwhile rejects the promise.
class BytesDigestTask final : public DigestTask {
 public:
  static constexpr std::size_t kPiece = std::size_t{4} << 20;

  BytesDigestTask(uint32_t algorithm, OwnedBytes whole)
      : digester_(algorithm), piece_(std::move(whole)), total_(piece_.size) {}
  BytesDigestTask(uint32_t algorithm, napi_ref source, std::size_t total)
      : digester_(algorithm), source_(source), total_(total) {}

  // Copies the first piece (the JS thread, at the call).
  bool start(napi_env env) { return copy_piece(env); }

  void execute() noexcept override {
    digester_.update(piece_.bytes(), piece_.size);
    done_ += piece_.size;
    if (done_ == total_) digester_.finish(digest_, digest_len_);
  }

  bool another_step(napi_env env, bool cancelled) override {
    if (!cancelled && done_ < total_ && copy_piece(env)) return true;
    if (source_ != nullptr) napi_delete_reference(env, source_);
    source_ = nullptr;
    return false;
  }

 private:
  bool copy_piece(napi_env env) {
    if (source_ == nullptr) return true;  // a string, copied whole
    napi_value value = nullptr;
    napi_get_reference_value(env, source_, &value);
    const auto bytes = read_bytes(env, value, false);
    if (!bytes || bytes->size() != total_) {
      fail(StatusFamily::codec, kBadArgument,
           "data was detached or resized while it was hashed");
      return false;
    }
    const std::size_t size = std::min(kPiece, total_ - done_);
    if (!piece_.data) piece_.data = alloc_zeroed(std::min(kPiece, total_));
    if (!piece_.data) {
      fail(StatusFamily::codec, kBadArgument, "out of memory");
      return false;
    }
    piece_.size = size;
    if (size != 0) std::memcpy(piece_.get(), bytes->data() + done_, size);
    return true;
  }

  Digester digester_;
  napi_ref source_ = nullptr;
  OwnedBytes piece_;
  std::size_t total_;
  std::size_t done_ = 0;
};

// A file read in fixed-size pieces. Opening it and reading it fail with the
// package family's I/O statuses (-1001, -1002), named with the file and the
// system's reason.
class FileDigestTask final : public DigestTask {
 public:
  FileDigestTask(uint32_t algorithm, OwnedBytes path)
      : algorithm_(algorithm), path_(std::move(path)) {}
  void execute() noexcept override {
    try {
      digest_file();
    } catch (...) {
      fail(StatusFamily::qarc, VN_QARC_ERR_READ, path_.text() + ": out of memory");
    }
  }

 private:
  static constexpr std::size_t kPiece = 1 << 20;

  void digest_file() {
    const common::Fd fd = common::open_read(path_.get());
    if (!fd.ok()) return fail_with(VN_QARC_ERR_OPEN, std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      return fail_with(VN_QARC_ERR_OPEN, "is a directory");
    }
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kPiece]);
    Digester digester(algorithm_);
    for (;;) {
      errno = 0;
      const std::size_t got = common::read_full(fd.get(), piece.get(), kPiece);
      digester.update(piece.get(), got);
      if (got == kPiece) continue;
      if (errno != 0) return fail_with(VN_QARC_ERR_READ, std::strerror(errno));
      break;
    }
    digester.finish(digest_, digest_len_);
  }
  void fail_with(int32_t status, const char *reason) {
    fail(StatusFamily::qarc, status, path_.text() + ": " + reason);
  }

  uint32_t algorithm_;
  OwnedBytes path_;
};

}  // namespace

napi_value digest(napi_env env, napi_callback_info info) {
  auto [data_arg, algorithm_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  const auto algorithm = read_algorithm(check, algorithm_arg);
  const auto data = check.bytes(data_arg, "data", kBadArgument);
  if (!check.ok()) return check.thrown();
  Digester digester(*algorithm);
  digester.update(data->data(), data->size());
  unsigned char bytes[VN_DIGEST_LENGTH];
  uint32_t len = 0;
  digester.finish(bytes, len);
  return hex_result(env, bytes, len);
}

napi_value digestAsync(napi_env env, napi_callback_info info) {
  auto [data_arg, algorithm_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  const auto algorithm = read_algorithm(check, algorithm_arg);
  if (auto text = read_text(env, data_arg)) {
    if (!check.ok()) return check.rejection();
    return AsyncTask::start(
        env, std::make_unique<BytesDigestTask>(*algorithm, std::move(*text)));
  }
  const auto data = check.bytes(data_arg, "data", kBadArgument);
  if (!check.ok()) return check.rejection();
  napi_ref source = nullptr;
  VN_NAPI_CALL(env, napi_create_reference(env, data_arg, 1, &source));
  auto task =
      std::make_unique<BytesDigestTask>(*algorithm, source, data->size());
  task->start(env);  // a failure to copy rejects through the task
  return AsyncTask::start(env, std::move(task));
}

napi_value digestFileAsync(napi_env env, napi_callback_info info) {
  auto [path_arg, algorithm_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  auto path = check.text(path_arg, "path", VN_QARC_ERR_OPEN);
  const auto algorithm = read_algorithm(check, algorithm_arg);
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(
      env, std::make_unique<FileDigestTask>(*algorithm, std::move(*path)));
}

}  // namespace vn::js
