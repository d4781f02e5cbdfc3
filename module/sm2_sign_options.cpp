/*
 * Fetches both options before converting either, then fills SignOptions: an undefined option keeps
 * its default, and any failure leaves a refusal in check and returns no options.
 */
#include "module/sm2_sign_options.h"

namespace vn::js {

std::optional<SignOptions> read_sign_options(ArgumentCheck &check,
                                             napi_env env,
                                             napi_value options) {
  constexpr int32_t kFailed = VN_SM2_ERR_FAILED;
  auto user_id = check.option(options, "userId", kFailed);
  auto der = check.option(options, "der", kFailed);
  // Either fetch failing ends the read.
  if (!user_id || !der) return std::nullopt;
  SignOptions out;
  if (!is_undefined(env, *user_id)) {
    out.user_id = check.bytes(*user_id, "options.userId", kFailed);
    if (!out.user_id) return std::nullopt;
  }
  if (!is_undefined(env, *der)) {
    bool flag = false;
    if (napi_get_value_bool(env, *der, &flag) != napi_ok) {
      check.refuse(ArgumentFault::type, kFailed,
                   "options.der must be a boolean when given");
      return std::nullopt;
    }
    // der false keeps the raw form; only true selects DER.
    if (flag) out.form = VN_SM2_SIGNATURE_DER;
  }
  return out;
}

}  // namespace vn::js
