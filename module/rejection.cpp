#include "module/rejection.h"

#include <string>

#include "vornaltcore/package.h"

namespace vn::js {
namespace {

const char *qarc_text(int32_t code) {
  switch (code) {
    case VN_QARC_OK:
      return "success";
    case VN_QARC_ERR_OPEN:
      return "a file cannot be opened or created";
    case VN_QARC_ERR_READ:
      return "a read came up short";
    case VN_QARC_ERR_SEEK:
      return "a seek failed";
    case VN_QARC_ERR_WRITE:
      return "a write came up short";
    case VN_QARC_ERR_INDEX:
      return "the index cannot be decrypted, parsed or trusted";
    case VN_QARC_ERR_NO_HANDLE:
      return "no live package handle";
    case VN_QARC_ERR_NO_INDEX:
      return "the handle holds no index";
    case VN_QARC_ERR_NO_PATH:
      return "no entry path given";
    case VN_QARC_ERR_NOT_FOUND:
      return "the entry path does not resolve";
    case VN_QARC_ERR_NO_SIZE:
      return "the entry is not a file";
    case VN_QARC_ERR_RANGE:
      return "the read offset is not below the entry's size";
    case VN_QARC_ERR_ROUND_TRIP:
      return "the encrypted index does not decrypt back";
    case VN_QARC_ERR_NOT_FILE:
      return "the entry to store is not a file";
    default:
      return "unknown package status";
  }
}

const char *decompress_text(int32_t code) {
  switch (code) {
    case 0:
      return "success";
    case 2:
      return "a file cannot be opened";
    case 5:
      return "the output file took fewer bytes than were decoded";
    case 8:
      return "a work buffer cannot be allocated";
    case 10:
      return "the input is empty or ends inside a frame";
    case 11:
      return "no decoder context can be created";
    case 13:
      return "the data is not valid Zstandard data, or no input";
    default:
      return "unknown decompression status";
  }
}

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
  return family == StatusFamily::qarc ? qarc_text(code) : decompress_text(code);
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
