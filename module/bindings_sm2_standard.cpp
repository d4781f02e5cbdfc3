// SM2 as servers use it: signatures with a user ID, the public key of a
// private key, DER ciphertexts. Failures throw an Error {code, message}
// with an SM2 status (a TypeError or RangeError for a bad argument);
// sm2VerifyWithId answers false only for a well-formed signature that does
// not verify.
#include <cstdint>
#include <cstring>
#include <string>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "module/arguments.h"
#include "module/bindings.h"
#include "module/sm2_sign_options.h"
#include "vornaltcore/sm2.h"

namespace vn::js {
namespace {

constexpr StatusFamily kSm2 = StatusFamily::sm2;
constexpr int32_t kFailed = VN_SM2_ERR_FAILED;

// The signature text of r || s is 88 characters, of DER at most 96.
constexpr uint32_t kSignatureText = 96;
constexpr uint32_t kPublicKeyText = 88;

// Whether a verification that failed had well-formed input: a usable
// public key and a signature text that decodes to r || s in its form.
bool well_formed(const SignOptions &options, const BytesArg &key,
                 const BytesArg &signature) {
  unsigned char z[32];
  uint32_t z_len = sizeof z;
  if (vn_sdkcore_sm2_z_value(options.id_data(), options.id_size(), key.text(),
                             key.len(), z, &z_len) != 0) {
    return false;
  }
  const crypto::sm2::DecodedText decoded(signature.text(), signature.len());
  if (!decoded.ok()) return false;
  if (options.form == VN_SM2_SIGNATURE_RAW) return decoded.len == 64;
  unsigned char rs[64];
  return crypto::sm2::der_signature_decode(decoded.data, decoded.len, rs);
}

using ConvertCore = int32_t (*)(const char *, uint32_t, char *, uint32_t *,
                                uint32_t);

// A text in, a text out; `order` 1 (C1 C3 C2) or 0 (C1 C2 C3).
napi_value convert_ciphertext(napi_env env, napi_callback_info info,
                              ConvertCore core,
                              uint64_t (*capacity_of)(uint64_t)) {
  auto [text_arg, order_arg] = fetch_args<2>(env, info);
  ArgumentCheck check(env);
  auto text = check.bytes(text_arg, "ciphertext", kFailed);
  const auto order = check.whole(order_arg, "order", kFailed, 0, 1);
  if (!check.ok()) return check.thrown();
  auto out = make_output(capacity_of(text->size()));
  if (!out) return throw_status(env, kSm2, VN_SM2_ERR_TOO_SMALL, "ciphertext");
  const int32_t status = core(text->text(), text->len(), out->get(),
                              InOutLength(*out), static_cast<uint32_t>(*order));
  if (status != 0) return throw_status(env, kSm2, status, "ciphertext");
  return string_result(env, *out);
}

// DER adds at most 14 bytes of headers (and the 04 prefix is never
// written); its base64 text is at most 4/3 of that plus padding.
uint64_t der_text_capacity(uint64_t text_len) { return text_len + 32; }
// Short INTEGERs make the DER shorter than the raw form by up to 62 bytes.
uint64_t raw_text_capacity(uint64_t text_len) { return text_len + 96; }

}  // namespace

napi_value sm2SignWithId(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg, options_arg] = fetch_args<3>(env, info);
  ArgumentCheck check(env);
  // Options first: no JS runs once the message pointer is taken.
  auto options = read_sign_options(check, env, options_arg);
  auto key = check.bytes(key_arg, "privateKey", kFailed);
  auto message = check.bytes(message_arg, "message", kFailed);
  if (!check.ok()) return check.thrown();
  auto out = make_output(kSignatureText);
  if (!out) return throw_status(env, kSm2, VN_SM2_ERR_TOO_SMALL, "signature");
  const int32_t status = vn_sdkcore_sm2_sign_id(
      message->data(), message->len(), options->id_data(), options->id_size(),
      key->text(), key->len(), out->get(), InOutLength(*out), options->form);
  if (status == VN_SM2_ERR_ID_TOO_LONG) {
    return throw_status(env, kSm2, status, "options.userId");
  }
  if (status != 0) return throw_status(env, kSm2, status, "the private key");
  return string_result(env, *out);
}

napi_value sm2VerifyWithId(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg, signature_arg, options_arg] =
      fetch_args<4>(env, info);
  ArgumentCheck check(env);
  // Options first, as in sm2SignWithId.
  auto options = read_sign_options(check, env, options_arg);
  auto key = check.bytes(key_arg, "publicKey", kFailed);
  auto signature = check.bytes(signature_arg, "signature", kFailed);
  auto message = check.bytes(message_arg, "message", kFailed);
  if (!check.ok()) return check.thrown();
  const int32_t status = vn_sdkcore_sm2_verify_id(
      message->data(), message->len(), options->id_data(), options->id_size(),
      key->text(), key->len(), signature->text(), signature->len(),
      options->form);
  if (status == 0) return bool_result(env, true);
  if (status == VN_SM2_ERR_ID_TOO_LONG) {
    return throw_status(env, kSm2, status, "options.userId");
  }
  if (well_formed(*options, *key, *signature)) return bool_result(env, false);
  return throw_status(env, kSm2, status,
                      "the public key or the signature is malformed");
}

napi_value sm2PublicKey(napi_env env, napi_callback_info info) {
  auto [key_arg] = fetch_args<1>(env, info);
  ArgumentCheck check(env);
  auto key = check.bytes(key_arg, "privateKey", kFailed);
  if (!check.ok()) return check.thrown();
  auto out = make_output(kPublicKeyText);
  if (!out) return throw_status(env, kSm2, VN_SM2_ERR_TOO_SMALL, "public key");
  const int32_t status = vn_sdkcore_sm2_public_key_from_private(
      key->text(), key->len(), out->get(), InOutLength(*out));
  if (status != 0) return throw_status(env, kSm2, status, "the private key");
  return string_result(env, *out);
}

napi_value sm2CiphertextToDer(napi_env env, napi_callback_info info) {
  return convert_ciphertext(env, info, vn_sdkcore_sm2_ciphertext_to_der,
                            der_text_capacity);
}

napi_value sm2CiphertextFromDer(napi_env env, napi_callback_info info) {
  return convert_ciphertext(env, info, vn_sdkcore_sm2_ciphertext_from_der,
                            raw_text_capacity);
}

}  // namespace vn::js
