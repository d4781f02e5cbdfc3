#include "module/rejection.h"

#include <string>

#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"

namespace vn::js {
namespace {

napi_value error_with_code(napi_env env,
                           napi_status (*make)(napi_env, napi_value, napi_value,
                                               napi_value *),
                           int32_t code, std::string_view message) {
  napi_value text = nullptr;
  napi_value error = nullptr;
  napi_value code_value = nullptr;
  napi_create_string_utf8(env, message.data(), message.size(), &text);
  make(env, nullptr, text, &error);
  napi_create_int32(env, code, &code_value);
  napi_set_named_property(env, error, "code", code_value);
  return error;
}

}  // namespace

const char *status_text(StatusFamily family, int32_t code) noexcept {
  return family == StatusFamily::qarc ? vn_sdkcore_qarc_status_text(code)
                                      : vn_sdkcore_decompress_status_text(code);
}

napi_value status_error(napi_env env, StatusFamily family, int32_t code,
                        std::string_view subject) {
  std::string message = status_text(family, code);
  if (!subject.empty()) {
    message += ": ";
    message += subject;
  }
  return error_with_code(env, napi_create_error, code, message);
}

napi_value argument_error(napi_env env, ArgumentFault fault, int32_t code,
                          std::string_view message) {
  return error_with_code(env,
                         fault == ArgumentFault::type ? napi_create_type_error
                                                      : napi_create_range_error,
                         code, message);
}

}  // namespace vn::js
