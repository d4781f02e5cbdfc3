// The Error objects promises reject with: `code` is the status value of the
// family the failing call belongs to (a number), `message` that status's
// text followed by the path or entry concerned.
#pragma once

#include <cstdint>
#include <string_view>

#include "module/napi_host.h"

namespace vn::js {

enum class StatusFamily : uint8_t { qarc, decompress };

// The text of a status of `family`: the family's own status text.
const char *status_text(StatusFamily family, int32_t code) noexcept;

// Error {code, message: "<status text>: <subject>"} (no subject: the text).
napi_value status_error(napi_env env, StatusFamily family, int32_t code,
                        std::string_view subject);

// The rejection of a bad argument: a TypeError (wrong type, missing) or a
// RangeError (a number out of range) carrying the status the call would
// have failed with, and `message` as given.
enum class ArgumentFault : uint8_t { type, range };
napi_value argument_error(napi_env env, ArgumentFault fault, int32_t code,
                          std::string_view message);

}  // namespace vn::js
