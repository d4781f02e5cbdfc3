// digestFileAsync(path, algorithm): the SM3 or SHA-256 digest of a file,
// read in fixed-size pieces on a worker thread of the host (async work), so
// the JS thread does not wait for the disk. The
// promise resolves with 64 hexadecimal digits or rejects with an Error that
// names the file and the reason.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/fd.h"
#include "common/full_io.h"
#include "module/bindings.h"
#include "module/byte_args.h"
#include "module/call_frame.h"
#include "vornaltcore/crypto.h"

namespace vn::js {
namespace {

// Each file is read in pieces of 1 MiB (1048576 bytes), using one heap buffer per job.
constexpr std::size_t kPiece = 1 << 20;

// The JS thread fills in path and algorithm, the worker writes digest and error, and complete()
// reads them back on the JS thread and frees the job.
struct DigestFileJob {
  napi_async_work work = nullptr;
  napi_deferred deferred = nullptr;
  std::string path;
  uint32_t algorithm = VN_DIGEST_SM3;
  // The core writes the digest here, and complete() turns it into hex only when `error` stayed
  // empty.
  unsigned char digest[VN_DIGEST_LENGTH] = {};
  std::string error;  // empty on success
};

// Runs on the worker thread: no Node-API call here.
std::string digest_file(const std::string &path, uint32_t algorithm, unsigned char *digest) {
  const common::Fd fd = common::open_read(path.c_str());
  if (!fd.ok()) return std::strerror(errno);
  struct stat st {};
  // A failed fstat is not treated as an error here; only a confirmed directory is refused with its
  // own message.
  if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) return "is a directory";
  std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[kPiece]);
  if (!piece) return "out of memory";
  vn_sdkcore_digest_context ctx;
  if (vn_sdkcore_digest_init(&ctx, algorithm) != VN_CODEC_OK) return "unknown algorithm";
  // The loop goes on only while a whole piece came back. A shorter count is still fed to the
  // digest, then ends the loop unless errno reports an error.
  for (;;) {
    const std::size_t got = common::read_full(fd.get(), piece.get(), kPiece);
    vn_sdkcore_digest_update(&ctx, piece.get(), got);
    if (got == kPiece) continue;
    if (errno != 0) return std::strerror(errno);
    break;
  }
  // The length is passed in and out: its capacity is the size of `digest`.
  uint32_t len = VN_DIGEST_LENGTH;
  vn_sdkcore_digest_final(&ctx, digest, &len);
  return {};
}

// Building the error string can throw bad_alloc, which is reported as "out of memory" instead of
// escaping the worker thread.
void execute(napi_env, void *data) {
  auto *job = static_cast<DigestFileJob *>(data);
  try {
    job->error = digest_file(job->path, job->algorithm, job->digest);
  } catch (...) {
    job->error = "out of memory";
  }
}

// Node-API statuses are ignored here, so a failed creation yields a null value.
napi_value error_value(napi_env env, const std::string &message) {
  napi_value text = nullptr, error = nullptr;
  napi_create_string_utf8(env, message.data(), message.size(), &text);
  napi_create_error(env, nullptr, text, &error);
  return error;
}

void complete(napi_env env, napi_status, void *data) {
  // Taking ownership at once frees the job on every path out of this function.
  std::unique_ptr<DigestFileJob> job(static_cast<DigestFileJob *>(data));
  napi_delete_async_work(env, job->work);
  try {
    if (job->error.empty()) {
      static constexpr char kDigits[] = "0123456789abcdef";
      char hex[2 * VN_DIGEST_LENGTH];
      for (uint32_t i = 0; i < VN_DIGEST_LENGTH; ++i) {
        // The high nibble, then the low one. For example, byte 0xa7 gives 'a' (10) and '7'.
        hex[2 * i] = kDigits[job->digest[i] >> 4];
        hex[2 * i + 1] = kDigits[job->digest[i] & 15];
      }
      // `hex` has no terminator, and its exact length is passed instead.
      napi_resolve_deferred(env, job->deferred, string_result(env, hex, sizeof hex));
    } else {
      napi_reject_deferred(env, job->deferred,
                           error_value(env, "digestFileAsync: " + job->path + ": " + job->error));
    }
  } catch (...) {
    // This catches a failed string concatenation, so the promise is still settled.
    napi_reject_deferred(env, job->deferred, error_value(env, "digestFileAsync: out of memory"));
  }
}

}  // namespace

napi_value digestFileAsync(napi_env env, napi_callback_info info) {
  auto [path_arg, algorithm_arg] = fetch_args<2>(env, info);
  napi_value promise = nullptr;
  napi_deferred deferred = nullptr;
  // The promise is made first so that every later failure rejects it rather than throwing.
  if (napi_create_promise(env, &deferred, &promise) != napi_ok) return undefined_result(env);
  auto path = read_string_arg(env, path_arg);
  auto name = read_string_arg(env, algorithm_arg);
  // A missing or unreadable name compares as empty and is refused below.
  const std::string_view algorithm = name ? std::string_view(name->text(), name->size()) : "";
  if (!path || (algorithm != "sm3" && algorithm != "sha256")) {
    napi_reject_deferred(env, deferred,
                         error_value(env, "digestFileAsync: expected (path, 'sm3' | 'sha256')"));
    return promise;
  }
  auto job = std::make_unique<DigestFileJob>();
  job->deferred = deferred;
  job->path.assign(path->text(), path->size());
  job->algorithm = algorithm == "sm3" ? VN_DIGEST_SM3 : VN_DIGEST_SHA256;
  // 15 is the byte length of "digestFileAsync".
  napi_value resource_name = string_result(env, "digestFileAsync", 15);
  if (napi_create_async_work(env, nullptr, resource_name, execute, complete, job.get(),
                             &job->work) != napi_ok ||
      napi_queue_async_work(env, job->work) != napi_ok) {
    // The work exists when only the queuing failed, and it must be deleted then.
    if (job->work != nullptr) napi_delete_async_work(env, job->work);
    napi_reject_deferred(env, deferred, error_value(env, "digestFileAsync: cannot start"));
    return promise;
  }
  // Only after queuing succeeds does complete() own the job. On the failure path above, `job`
  // frees it.
  job.release();  // owned by complete()
  return promise;
}

}  // namespace vn::js
