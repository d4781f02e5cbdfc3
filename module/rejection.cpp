/*
 * Turns status codes of four families into JavaScript Error objects whose numeric code property
 * holds the status. family_named maps a family name to the enum, status_text asks that family's C
 * interface for the text, status_error joins the text with an optional subject, and throw_status
 * throws the result. argument_error builds the TypeError or RangeError variant through the same
 * error_with_code helper, which picks the error kind from the constructor passed in.
 */
#include "module/rejection.h"

#include <string>

#include "module/napi_call.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/decompress.h"
#include "vornaltcore/package.h"
#include "vornaltcore/sm2.h"

namespace vn::js {
namespace {

using ErrorMaker = napi_status (*)(napi_env, napi_value, napi_value,
                                   napi_value *);

// make is napi_create_error, napi_create_type_error or napi_create_range_error; their own code
// argument is left null, and the number is set afterwards as a property named code.
napi_value error_with_code(napi_env env, ErrorMaker make, int32_t code,
                           std::string_view message) {
  napi_value text = nullptr;
  napi_value error = nullptr;
  napi_value code_value = nullptr;
  VN_NAPI_CALL(env, napi_create_string_utf8(env, message.data(),
                                            message.size(), &text));
  VN_NAPI_CALL(env, make(env, nullptr, text, &error));
  VN_NAPI_CALL(env, napi_create_int32(env, code, &code_value));
  VN_NAPI_CALL(env, napi_set_named_property(env, error, "code", code_value));
  return error;
}

}  // namespace

std::optional<StatusFamily> family_named(std::string_view name) noexcept {
  if (name == "qarc") return StatusFamily::qarc;
  if (name == "decompress") return StatusFamily::decompress;
  if (name == "codec") return StatusFamily::codec;
  if (name == "sm2") return StatusFamily::sm2;
  return std::nullopt;
}

const char *status_text(StatusFamily family, int32_t code) noexcept {
  switch (family) {
    case StatusFamily::qarc:
      return vn_sdkcore_qarc_status_text(code);
    case StatusFamily::decompress:
      return vn_sdkcore_decompress_status_text(code);
    case StatusFamily::codec:
      return vn_sdkcore_codec_status_text(code);
    case StatusFamily::sm2:
      return vn_sdkcore_sm2_status_text(code);
  }
  // Reached only by a value outside the four enumerators; the text is then empty.
  return "";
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

napi_value throw_status(napi_env env, StatusFamily family, int32_t code,
                        std::string_view subject) {
  napi_value error = status_error(env, family, code, subject);
  // If the error could not be built, nothing is thrown here; null is returned in both cases.
  if (error != nullptr) napi_throw(env, error);
  return nullptr;
}

napi_value argument_error(napi_env env, ArgumentFault fault, int32_t code,
                          std::string_view message) {
  return error_with_code(env,
                         fault == ArgumentFault::type ? napi_create_type_error
                                                      : napi_create_range_error,
                         code, message);
}

}  // namespace vn::js
