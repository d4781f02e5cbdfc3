// Decompression functions. A stream handle is a token of handle_registry.h;
// one stream is fed by one call at a time (under its record's `use` lock),
// different streams in parallel. A count is checked against the bytes it
// refers to before the core sees it.
#include <cstdint>

#include "module/bindings.h"
#include "module/arguments.h"
#include "module/handle_registry.h"
#include "vornaltcore/decompress.h"

namespace vn::js {
namespace {

// Statuses of the decompression family that the bindings answer themselves.
// A path argument is missing.
constexpr int32_t kCannotOpen = VN_DECOMPRESS_ERR_OPEN;
// No live stream, or bytes that are not there.
constexpr int32_t kNoInput = VN_DECOMPRESS_ERR_DECODE;

HandleRef live_stream(const std::optional<uint64_t> &token) {
  return token ? find_handle(HandleKind::stream, *token) : HandleRef();
}

}  // namespace

napi_value vornalt_sdkcore_decompress(napi_env env, napi_callback_info info) {
  auto [in_arg, out_arg] = fetch_args<2>(env, info);
  auto in_path = read_text(env, in_arg);
  auto out_path = read_text(env, out_arg);
  if (!in_path || !out_path) return int32_result(env, kCannotOpen);
  return int32_result(env, vn_sdkcore_business_decompress_stream(
                               in_path->get(), out_path->get()));
}

napi_value vornalt_sdkcore_decompressData(napi_env env,
                                          napi_callback_info info) {
  auto [data_arg, out_arg] = fetch_args<2>(env, info);
  // An ArrayBuffer or a view of one (only the view's bytes); no string.
  const auto data = read_bytes(env, data_arg, false);
  if (!data) return undefined_result(env);
  // The core takes a 32-bit count: a larger buffer cannot be passed whole.
  if (!data->fits_32_bits()) return int32_result(env, kNoInput);
  auto out_path = read_text(env, out_arg);
  if (!out_path) return int32_result(env, kCannotOpen);
  return int32_result(env,
                      vn_sdkcore_business_decompress_data(
                          data->data(), data->len(), out_path->get()));
}

napi_value vornalt_sdkcore_decompressStreamStart(napi_env env,
                                                 napi_callback_info info) {
  auto [out_arg] = fetch_args<1>(env, info);
  auto out_path = read_text(env, out_arg);
  if (!out_path) return bigint_result(env, 0);
  return bigint_result(
      env, register_handle(
               HandleKind::stream,
               vn_sdkcore_business_decompress_stream_start(out_path->get()),
               env, out_path->get()));
}

napi_value vornalt_sdkcore_decompressStreamUpdate(napi_env env,
                                                  napi_callback_info info) {
  auto [handle_arg, data_arg, count_arg] = fetch_args<3>(env, info);
  const auto data = read_bytes(env, data_arg, false);
  if (!data) return undefined_result(env);
  const auto token = read_handle(env, handle_arg);
  const auto count = read_int32(env, count_arg);
  // Only bytes inside the buffer or view may be fed to the stream.
  if (!count || *count < 0 || static_cast<std::size_t>(*count) > data->size()) {
    return int32_result(env, kNoInput);
  }
  const HandleRef stream = live_stream(token);
  if (!stream) return int32_result(env, kNoInput);
  std::lock_guard use(stream->use);
  // Ended by another environment between the lookup and the lock.
  if (stream->get<DecompressStream>() == nullptr) {
    return int32_result(env, kNoInput);
  }
  return int32_result(env, vn_sdkcore_business_decompress_stream_update(
                               stream->get<DecompressStream>(),
                               data->data(), static_cast<uint64_t>(*count)));
}

napi_value vornalt_sdkcore_decompressStreamEnd(napi_env env,
                                               napi_callback_info info) {
  auto [handle_arg] = fetch_args<1>(env, info);
  const auto token = read_handle(env, handle_arg);
  const HandleRef stream =
      token ? retire_handle(HandleKind::stream, *token) : HandleRef();
  if (!stream) return int32_result(env, kNoInput);
  std::lock_guard use(stream->use);
  return int32_result(env,
                      vn_sdkcore_business_decompress_stream_end(
                          static_cast<DecompressStream *>(stream->take())));
}

}  // namespace vn::js
