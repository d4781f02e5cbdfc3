// The one failure shape of the module's later functions: an Error whose
// `code` is a status value of the family the failing call belongs to (a
// number) and whose `message` is that status's text followed by what it
// concerns. Sync functions throw it, promises reject with it; a bad
// argument is a TypeError (wrong kind, missing) or a RangeError (a value out
// of range) of the same shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "module/napi_host.h"

namespace vn::js {

// The status families, each with its status texts in the C interface.
enum class StatusFamily : uint8_t { qarc, decompress, codec, sm2 };

// The family named `name` ('qarc', 'decompress', 'codec', 'sm2').
std::optional<StatusFamily> family_named(std::string_view name) noexcept;

// The text of a status of `family`: the family's own status text.
const char *status_text(StatusFamily family, int32_t code) noexcept;

// Error {code, message: "<status text>: <subject>"} (no subject: the text).
napi_value status_error(napi_env env, StatusFamily family, int32_t code,
                        std::string_view subject);
// Throws such an Error; returns null, the result of a function that threw.
napi_value throw_status(napi_env env, StatusFamily family, int32_t code,
                        std::string_view subject);

// The error of a bad argument: a TypeError or a RangeError carrying the
// status the call would have failed with, and `message` as given.
enum class ArgumentFault : uint8_t { type, range };
napi_value argument_error(napi_env env, ArgumentFault fault, int32_t code,
                          std::string_view message);

}  // namespace vn::js
