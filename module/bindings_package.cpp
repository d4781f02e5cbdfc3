// Package functions. Every handle argument is checked against the registry
// of live package handles while holding core_call_mutex, in the same holding
// as the core call that uses it; a value that is not a live package handle
// never reaches the core.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "module/bindings.h"
#include "module/call_frame.h"
#include "module/handle_registry.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

QarcHandle *live_package(const std::optional<uint64_t> &bits) {
  return bits ? live_handle<QarcHandle>(HandleKind::package, *bits) : nullptr;
}

// The whole content of a file entry: stat and read under one holding of the
// lock, so the size and the bytes belong to the same state.
struct WholeFile {
  HeapBuffer data;
  uint32_t size = 0;
};
std::optional<WholeFile> read_whole_file(napi_env env,
                                         napi_callback_info info) {
  auto [handle_arg, path_arg] = fetch_args<2>(env, info);
  const auto bits = read_handle(env, handle_arg);
  auto path = read_heap_text(env, path_arg);
  if (!bits || !path) return std::nullopt;
  return with_core_lock([&]() -> std::optional<WholeFile> {
    QarcHandle *handle = live_package(bits);
    if (handle == nullptr) return std::nullopt;
    QarcStat stat{};
    if (vn_sdkcore_business_file_stat(handle, path->get(), &stat) != 0) {
      return std::nullopt;
    }
    // The size field tops out at 0xFFFFFFFF for entries of 4 GiB or more:
    // such an entry cannot be held in a buffer of that size.
    if (stat.size == UINT32_MAX) return std::nullopt;
    WholeFile file{alloc_zeroed(stat.size), stat.size};
    if (!file.data ||
        vn_sdkcore_business_read_all(handle, path->get(), file.data.get(),
                                     file.size) != 0) {
      return std::nullopt;
    }
    return file;
  });
}

}  // namespace

napi_value vornalt_sdkcore_extract_qarc(napi_env env,
                                        napi_callback_info info) {
  auto [package_arg, dir_arg] = fetch_args<2>(env, info);
  auto package = read_heap_text(env, package_arg);
  auto dir = read_heap_text(env, dir_arg);
  if (!package || !dir) return int64_result(env, VN_QARC_ERR_OPEN);
  const int32_t status = with_core_lock([&] {
    return vn_sdkcore_business_extract_all(package->get(), dir->get());
  });
  return int64_result(env, status);
}

napi_value vornalt_sdkcore_open_qarc(napi_env env, napi_callback_info info) {
  auto [path_arg] = fetch_args<1>(env, info);
  auto path = read_heap_text(env, path_arg);
  if (!path) return bigint_result(env, 0);
  QarcHandle *handle = with_core_lock([&]() -> QarcHandle * {
    QarcHandle *opened = vn_sdkcore_business_open(path->get());
    if (opened != nullptr && !register_handle(HandleKind::package, opened)) {
      vn_sdkcore_business_close(opened);
      return nullptr;
    }
    return opened;
  });
  return bigint_result(env, reinterpret_cast<uintptr_t>(handle));
}

napi_value vornalt_sdkcore_close_qarc(napi_env env, napi_callback_info info) {
  auto [handle_arg] = fetch_args<1>(env, info);
  const auto bits = read_handle(env, handle_arg);
  const int32_t status = with_core_lock([&] {
    QarcHandle *handle = live_package(bits);
    if (handle == nullptr) return VN_QARC_ERR_NO_HANDLE;
    retire_handle(HandleKind::package, *bits);
    return vn_sdkcore_business_close(handle);
  });
  return int64_result(env, status);
}

napi_value vornalt_sdkcore_fileStatInQarc(napi_env env,
                                          napi_callback_info info) {
  auto [handle_arg, path_arg] = fetch_args<2>(env, info);
  const auto bits = read_handle(env, handle_arg);
  auto path = read_heap_text(env, path_arg);
  if (!bits || !path) return undefined_result(env);
  QarcStat stat{};
  const int32_t status = with_core_lock([&] {
    QarcHandle *handle = live_package(bits);
    if (handle == nullptr) return VN_QARC_ERR_NO_HANDLE;
    return vn_sdkcore_business_file_stat(handle, path->get(), &stat);
  });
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
  return external_bytes_result(env, std::move(file->data), file->size);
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
  const auto bits = read_handle(env, handle_arg);
  auto path = read_heap_text(env, path_arg);
  const auto size = read_int32(env, size_arg);
  const auto offset = read_int32(env, offset_arg);
  if (!bits || !path || !size || !offset || *size < 0) {
    return undefined_result(env);
  }
  auto out = make_output(static_cast<uint32_t>(*size));
  if (!out) return undefined_result(env);
  const std::optional<int32_t> status =
      with_core_lock([&]() -> std::optional<int32_t> {
        QarcHandle *handle = live_package(bits);
        if (handle == nullptr) return std::nullopt;
        return vn_sdkcore_business_read(handle, path->get(), out->get(),
                                        &out->len,
                                        static_cast<uint32_t>(*offset));
      });
  if (!status) return undefined_result(env);
  // The trace line of every chunk read, failed ones included.
  std::printf("test log %d\n", *status);
  std::fflush(stdout);
  if (*status != 0 || out->len > static_cast<uint32_t>(*size)) {
    return undefined_result(env);
  }
  if (out->len == static_cast<uint32_t>(*size)) {
    return external_bytes_result(env, std::move(out->data), out->len);
  }
  HeapBuffer delivered = alloc_zeroed(out->len);
  if (!delivered) return undefined_result(env);
  std::memcpy(delivered.get(), out->get(), out->len);
  return external_bytes_result(env, std::move(delivered), out->len);
}

napi_value vornalt_sdkcore_fileStoreInQarc(napi_env env,
                                           napi_callback_info info) {
  auto [handle_arg, path_arg, dest_arg] = fetch_args<3>(env, info);
  const auto bits = read_handle(env, handle_arg);
  auto path = read_heap_text(env, path_arg);
  auto dest = read_heap_text(env, dest_arg);
  if (!bits) return int32_result(env, VN_QARC_ERR_NO_HANDLE);
  if (!path || !dest) return int32_result(env, VN_QARC_ERR_NO_PATH);
  const int32_t status = with_core_lock([&] {
    QarcHandle *handle = live_package(bits);
    if (handle == nullptr) return VN_QARC_ERR_NO_HANDLE;
    return vn_sdkcore_business_store_file(handle, path->get(), dest->get());
  });
  return int32_result(env, status);
}

napi_value vornalt_sdkcore_getFsJson(napi_env env, napi_callback_info info) {
  auto [handle_arg, path_arg] = fetch_args<2>(env, info);
  const auto bits = read_handle(env, handle_arg);
  auto path = read_heap_text(env, path_arg);
  if (!bits || !path) return undefined_result(env);
  HeapBuffer listing(with_core_lock([&]() -> char * {
    QarcHandle *handle = live_package(bits);
    if (handle == nullptr) return nullptr;
    return vn_sdkcore_business_get_fs_json(handle, path->get());
  }));
  if (!listing) return undefined_result(env);
  return string_result(env, listing.get(), std::strlen(listing.get()));
}

}  // namespace vn::js
