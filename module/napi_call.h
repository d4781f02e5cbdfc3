// The one check of a Node-API status. A call that fails leaves a JS
// exception pending (the host's own, or an Error carrying the host's
// message) and makes the caller return null, which the host reads as "an
// exception is pending". Every binding, result helper and the registration
// go through it.
#pragma once

#include "module/napi_host.h"

namespace vn::js {

// Makes sure an exception is pending after a failed Node-API call.
void raise_napi_failure(napi_env env) noexcept;

}  // namespace vn::js

#define VN_NAPI_CALL(env, call)          \
  do {                                   \
    if ((call) != napi_ok) {             \
      ::vn::js::raise_napi_failure(env); \
      return nullptr;                    \
    }                                    \
  } while (0)
