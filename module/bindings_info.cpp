// The version-record functions: no arguments and no lock.
#include "module/bindings.h"
#include "module/arguments.h"
#include "vornaltcore/module.h"

namespace vn::js {
namespace {

// Gives the core a buffer of kFixedTextSize bytes and its length to fill. A failed allocation or a
// nonzero status gives undefined, never a partial string.
napi_value version_record(napi_env env,
                          int32_t (*core)(char *, uint32_t *)) {
  auto out = make_output(kFixedTextSize);
  if (!out) return undefined_result(env);
  if (core(out->get(), InOutLength(*out)) != 0) return undefined_result(env);
  return string_result(env, *out);
}

}  // namespace

napi_value vornalt_sdkcore_info(napi_env env, napi_callback_info) {
  return version_record(env, vn_sdkcore_info);
}

napi_value vornalt_sdkcore_businessinfo(napi_env env, napi_callback_info) {
  return version_record(env, vn_sdkcore_business_info);
}

}  // namespace vn::js
