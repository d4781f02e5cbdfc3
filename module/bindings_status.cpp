// statusText(family, code): the sentence of a status number, as the C
// interface's vn_sdkcore_<family>_status_text gives it, so that an app can
// show a person what a design function's status means.
#include <cstring>

#include "module/arguments.h"
#include "module/bindings.h"
#include "module/rejection.h"

namespace vn::js {

napi_value statusText(napi_env env, napi_callback_info info) {
  auto [family_arg, code_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  const auto name = read_text(env, family_arg);
  const auto family =
      name ? family_named({name->get(), name->size}) : std::nullopt;
  if (!family) {
    check.refuse(ArgumentFault::type, -1,
                 "family must be 'qarc', 'decompress', 'codec' or 'sm2'");
  }
  const auto code = read_int32(env, code_arg);
  if (!code) check.refuse(ArgumentFault::type, -1, "code must be a number");
  if (!check.ok()) return check.thrown();
  const char *text = status_text(*family, *code);
  return string_result(env, text, std::strlen(text));
}

}  // namespace vn::js
