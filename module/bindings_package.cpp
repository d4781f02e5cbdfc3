// Package functions. A handle argument is a token of handle_registry.h: it is
// looked up once per call, and the reference taken keeps the package open
// for the length of the call even when another environment closes it
// meanwhile.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/bindings.h"
#include "module/arguments.h"
#include "module/handle_registry.h"
#include "module/package_reads.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

HandleRef live_package(const std::optional<uint64_t> &token) {
  return token ? find_handle(HandleKind::package, *token) : HandleRef();
}

// The (handle, entry path) arguments of a design function, the handle
// live; empty otherwise.
struct EntryCall {
  HandleRef package;
  OwnedBytes path;
  QarcHandle *handle() const { return package->get<QarcHandle>(); }
};
std::optional<EntryCall> read_entry_call(napi_env env,
                                         napi_callback_info info) {
  auto [handle_arg, path_arg] = fetch_args<2>(env, info);
  const auto token = read_handle(env, handle_arg);
  auto path = read_text(env, path_arg);
  if (!token || !path) return std::nullopt;
  HandleRef package = live_package(token);
  if (!package) return std::nullopt;
  return EntryCall{std::move(package), std::move(*path)};
}

std::optional<OwnedBytes> read_whole_file(napi_env env,
                                          napi_callback_info info) {
  const auto call = read_entry_call(env, info);
  if (!call) return std::nullopt;
  OwnedBytes file;
  // An empty file has nothing to read (undefined, as ever), and an entry of
  // 0xFFFFFFFF bytes or more does not fit the 32-bit size this read had.
  if (read_entry_range(*call->package, call->path.get(), 0, UINT64_MAX, file,
                       UINT32_MAX - 1) != 0 ||
      file.size == 0) {
    return std::nullopt;
  }
  return file;
}

}  // namespace

napi_value vornalt_sdkcore_extract_qarc(napi_env env, napi_callback_info info) {
  auto [package_arg, dir_arg] = fetch_args<2>(env, info);
  auto package = read_text(env, package_arg);
  auto dir = read_text(env, dir_arg);
  if (!package || !dir) return int64_result(env, VN_QARC_ERR_OPEN);
  return int64_result(
      env, vn_sdkcore_business_extract_all(package->get(), dir->get()));
}

napi_value vornalt_sdkcore_open_qarc(napi_env env, napi_callback_info info) {
  auto [path_arg] = fetch_args<1>(env, info);
  auto path = read_text(env, path_arg);
  if (!path) return bigint_result(env, 0);
  int32_t status = VN_QARC_OK;
  return bigint_result(env, open_package_token(path->get(), env, status));
}

// The descriptor-based open: a handle; throws the open's status.
napi_value openQarcFd(napi_env env, napi_callback_info info) {
  auto [fd_arg, offset_arg, length_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  const auto range = check.descriptor_range(fd_arg, offset_arg, length_arg);
  if (!check.ok()) return check.thrown();
  int32_t status = VN_QARC_OK;
  const uint64_t token = open_package_fd_token(range->fd, range->offset,
                                               range->length, env, status);
  if (token == 0) {
    return throw_status(
        env, StatusFamily::qarc, status,
        descriptor_range_text(range->fd, range->offset, range->length));
  }
  return bigint_result(env, token);
}

napi_value vornalt_sdkcore_close_qarc(napi_env env, napi_callback_info info) {
  auto [handle_arg] = fetch_args<1>(env, info);
  const auto token = read_handle(env, handle_arg);
  // Calls still running keep their reference: the package is released when
  // the last of them ends.
  const bool retired =
      token && retire_handle(HandleKind::package, *token) != nullptr;
  return int64_result(env, retired ? VN_QARC_OK : VN_QARC_ERR_NO_HANDLE);
}

napi_value vornalt_sdkcore_fileStatInQarc(napi_env env,
                                          napi_callback_info info) {
  const auto call = read_entry_call(env, info);
  if (!call) return undefined_result(env);
  QarcStat stat{};
  const int32_t status =
      vn_sdkcore_business_file_stat(call->handle(), call->path.get(), &stat);
  if (status != 0) return undefined_result(env);
  // Sizes from 2 GiB up do not fit a signed 32-bit number: the size goes out
  // as a wider number, so a large file never shows a negative size.
  return object_result(
      env, {{"size", int64_result(env, stat.size)},
            {"mode", int32_result(env, static_cast<int32_t>(stat.mode))}});
}

napi_value vornalt_sdkcore_fileReadInQarc(napi_env env,
                                          napi_callback_info info) {
  auto file = read_whole_file(env, info);
  if (!file) return undefined_result(env);
  return bytes_result(env, std::move(*file));
}

napi_value vornalt_sdkcore_fileReadStringInQarc(napi_env env,
                                                napi_callback_info info) {
  auto file = read_whole_file(env, info);
  if (!file) return undefined_result(env);
  return string_result(env, file->data.get(), file->size);
}

napi_value vornalt_sdkcore_fileReadChunkInQarc(napi_env env,
                                               napi_callback_info info) {
  auto [handle_arg, path_arg, size_arg, offset_arg] = fetch_args<4>(env, info);
  const auto token = read_handle(env, handle_arg);
  auto path = read_text(env, path_arg);
  const auto size = read_int32(env, size_arg);
  const auto offset = read_int32(env, offset_arg);
  if (!token || !path || !size || !offset || *size < 0) {
    return undefined_result(env);
  }
  const HandleRef package = live_package(token);
  if (!package) return undefined_result(env);
  auto out = make_output(static_cast<uint32_t>(*size));
  if (!out) return undefined_result(env);
  const int32_t status = vn_sdkcore_business_read(
      package->get<QarcHandle>(), path->get(), out->get(), InOutLength(*out),
      static_cast<uint32_t>(*offset));
  // The trace line of every chunk read, failed ones included.
  std::printf("test log %d\n", status);
  std::fflush(stdout);
  if (status != 0 || out->size > static_cast<uint32_t>(*size)) {
    return undefined_result(env);
  }
  return bytes_result(env, std::move(*out));
}

napi_value vornalt_sdkcore_fileStoreInQarc(napi_env env,
                                           napi_callback_info info) {
  auto [handle_arg, path_arg, dest_arg] = fetch_args<3>(env, info);
  const auto token = read_handle(env, handle_arg);
  auto path = read_text(env, path_arg);
  auto dest = read_text(env, dest_arg);
  if (!token) return int32_result(env, VN_QARC_ERR_NO_HANDLE);
  if (!path || !dest) return int32_result(env, VN_QARC_ERR_NO_PATH);
  const HandleRef package = live_package(token);
  if (!package) return int32_result(env, VN_QARC_ERR_NO_HANDLE);
  return int32_result(env,
                      vn_sdkcore_business_store_file(package->get<QarcHandle>(),
                                                     path->get(), dest->get()));
}

napi_value vornalt_sdkcore_getFsJson(napi_env env, napi_callback_info info) {
  const auto call = read_entry_call(env, info);
  if (!call) return undefined_result(env);
  HeapBuffer listing(
      vn_sdkcore_business_get_fs_json(call->handle(), call->path.get()));
  if (!listing) return undefined_result(env);
  return string_result(env, listing.get(), std::strlen(listing.get()));
}

}  // namespace vn::js
