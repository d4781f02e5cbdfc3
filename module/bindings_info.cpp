// The version-record functions: no arguments and no lock.
#include "module/bindings.h"
#include "module/call_frame.h"
#include "vornaltcore/module.h"

namespace vn::js {
namespace {

napi_value version_record(napi_env env,
                          int32_t (*core)(char *, uint32_t *)) {
  auto out = make_output(kFixedTextSize);
  if (!out) return undefined_result(env);
  out->len = kFixedTextSize;
  if (core(out->get(), &out->len) != 0) return undefined_result(env);
  return string_result(env, out->get(), out->len);
}

}  // namespace

napi_value vornalt_sdkcore_info(napi_env env, napi_callback_info) {
  return version_record(env, vn_sdkcore_info);
}

napi_value vornalt_sdkcore_businessinfo(napi_env env, napi_callback_info) {
  return version_record(env, vn_sdkcore_business_info);
}

}  // namespace vn::js
