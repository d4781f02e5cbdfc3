// The asynchronous decompression functions: a file into a file, and bytes
// (copied out of JS on the call) into a file.
#include <string>

#include "module/arguments.h"
#include "module/async_task.h"
#include "module/bindings.h"
#include "module/path_pair_task.h"
#include "vornaltcore/decompress.h"

namespace vn::js {
namespace {

constexpr StatusFamily kDecompress = StatusFamily::decompress;
constexpr int32_t kCannotOpen = VN_DECOMPRESS_ERR_OPEN;
constexpr int32_t kNoInput = VN_DECOMPRESS_ERR_DECODE;

// Holds the input bytes already copied out of JS and the output path. execute runs on a worker
// thread, and a nonzero status rejects the promise with the output path as its text.
class DecompressBufferTask : public AsyncTask {
 public:
  DecompressBufferTask(OwnedBytes data, OwnedBytes out)
      : data_(std::move(data)), out_(std::move(out)) {}
  void execute() noexcept override {
    const int32_t status = decode();
    // The copy of the input is freed as soon as decoding ends, whatever the status, so large
    // inputs are not held until the promise settles.
    data_.data.reset();
    if (status != 0)
      fail(kDecompress, status, out_.text());
  }

 private:
  int32_t decode() {
    const auto *in = reinterpret_cast<const uint8_t *>(data_.data.get());
    if (data_.size <= UINT32_MAX) {
      return vn_sdkcore_business_decompress_data(
          in, static_cast<uint32_t>(data_.size), out_.get());
    }
    // The one-call form takes a 32-bit count: larger data goes through a
    // stream, which takes 64-bit counts.
    DecompressStream *stream =
        vn_sdkcore_business_decompress_stream_start(out_.get());
    // A stream that cannot be started reports the same status as a missing output path.
    if (stream == nullptr) return kCannotOpen;
    const int32_t fed =
        vn_sdkcore_business_decompress_stream_update(stream, in, data_.size);
    // The stream is ended even when feeding it failed, so it is always closed. The feed's status
    // wins: fed -5 and ended 0 give -5, and fed 0 gives whatever the end returns.
    const int32_t ended = vn_sdkcore_business_decompress_stream_end(stream);
    return fed != 0 ? fed : ended;
  }

  OwnedBytes data_;
  OwnedBytes out_;
};

}  // namespace

napi_value decompressFileAsync(napi_env env, napi_callback_info info) {
  return start_path_pair(
      env, info,
      {kDecompress, vn_sdkcore_business_decompress_stream_progress,
       "inputPath", "outputPath", kCannotOpen});
}

napi_value decompressBufferAsync(napi_env env, napi_callback_info info) {
  auto [data_arg, out_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  auto out = check.text(out_arg, "outputPath", kCannotOpen);
  // The data is copied only when the output path was read, so a call that is rejected anyway makes
  // no copy of a possibly large buffer.
  auto data = out ? check.copied_bytes(data_arg, "data", kNoInput) : std::nullopt;
  if (!check.ok()) return check.rejection();
  return AsyncTask::start(env, std::make_unique<DecompressBufferTask>(
                                   std::move(*data), std::move(*out)));
}

}  // namespace vn::js
