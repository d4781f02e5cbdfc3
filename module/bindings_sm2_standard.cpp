// SM2 as servers use it (signatures with a user ID, DER forms, the public
// key of a private key) and digests of bytes. Failures give undefined
// (false from sm2VerifyWithId), like the older functions.
#include <cstdint>
#include <string_view>

#include "module/bindings.h"
#include "module/byte_args.h"
#include "module/call_frame.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

namespace vn::js {
namespace {

// The signature text of r || s is 88 characters, of DER at most 96.
constexpr uint32_t kSignatureText = 96;
constexpr uint32_t kPublicKeyText = 88;

struct SignOptions {
  std::optional<ByteArg> user_id;  // empty: the default ID
  uint32_t form = VN_SM2_SIGNATURE_RAW;
};

// { userId?, der? }; empty when an option has the wrong type.
std::optional<SignOptions> read_sign_options(napi_env env, napi_value options) {
  auto user_id = read_option(env, options, "userId");
  auto der = read_option(env, options, "der");
  if (!user_id || !der) return std::nullopt;
  SignOptions out;
  if (!is_undefined(env, *user_id)) {
    out.user_id = read_byte_arg(env, *user_id);
    if (!out.user_id) return std::nullopt;
  }
  if (!is_undefined(env, *der)) {
    bool flag = false;
    if (napi_get_value_bool(env, *der, &flag) != napi_ok) return std::nullopt;
    if (flag) out.form = VN_SM2_SIGNATURE_DER;
  }
  return out;
}

const unsigned char *id_data(const SignOptions &o) {
  return o.user_id ? o.user_id->data() : nullptr;
}
uint32_t id_size(const SignOptions &o) {
  return o.user_id ? static_cast<uint32_t>(o.user_id->size()) : 0;
}

// Lengths the 32-bit interface can carry.
bool fits(const ByteArg &arg) { return arg.size() <= UINT32_MAX; }

// 'sm3' or 'sha256'.
std::optional<uint32_t> read_algorithm(napi_env env, napi_value value) {
  auto name = read_string_arg(env, value);
  if (!name) return std::nullopt;
  const std::string_view text(name->text(), name->size());
  if (text == "sm3") return VN_DIGEST_SM3;
  if (text == "sha256") return VN_DIGEST_SHA256;
  return std::nullopt;
}

using ConvertCore = int32_t (*)(const char *, uint32_t, char *, uint32_t *, uint32_t);

// A text in, a text out, the component order as a number.
napi_value convert_ciphertext(napi_env env, napi_callback_info info, ConvertCore core,
                              uint64_t (*capacity_of)(uint64_t)) {
  auto [text_arg, order_arg] = fetch_args<2>(env, info);
  auto text = read_string_arg(env, text_arg);
  auto order = read_int32(env, order_arg);
  if (!text || !order || !fits(*text)) return undefined_result(env);
  auto out = make_output_of(capacity_of(text->size()));
  if (!out) return undefined_result(env);
  const int32_t status = core(text->text(), static_cast<uint32_t>(text->size()), out->get(),
                              &out->len, static_cast<uint32_t>(*order));
  if (status != 0) return undefined_result(env);
  return string_result(env, out->get(), out->len);
}

// DER adds at most 14 bytes of headers (and the 04 prefix is never
// written); its base64 text is at most 4/3 of that plus padding.
uint64_t der_text_capacity(uint64_t text_len) { return text_len + 32; }
// Short INTEGERs make the DER shorter than the raw form by up to 62 bytes.
uint64_t raw_text_capacity(uint64_t text_len) { return text_len + 96; }

napi_value hex_result(napi_env env, const unsigned char *bytes, uint32_t len) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char text[2 * VN_DIGEST_LENGTH];
  for (uint32_t i = 0; i < len; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return string_result(env, text, 2 * len);
}

}  // namespace

napi_value sm2SignWithId(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg, options_arg] = fetch_args<3>(env, info);
  // Options first: their getters run JS, which may detach the message's
  // buffer; no JS runs once the message pointer is taken.
  auto options = read_sign_options(env, options_arg);
  auto message = read_byte_arg(env, message_arg);
  auto key = read_string_arg(env, key_arg);
  if (!message || !key || !options || !fits(*message) || !fits(*key)) {
    return undefined_result(env);
  }
  auto out = make_output(kSignatureText);
  if (!out) return undefined_result(env);
  const int32_t status = vn_sdkcore_sm2_sign_id(
      message->data(), static_cast<uint32_t>(message->size()), id_data(*options), id_size(*options),
      key->text(), static_cast<uint32_t>(key->size()), out->get(), &out->len, options->form);
  if (status != 0) return undefined_result(env);
  return string_result(env, out->get(), out->len);
}

napi_value sm2VerifyWithId(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg, signature_arg, options_arg] = fetch_args<4>(env, info);
  // Options first, as in sm2SignWithId.
  auto options = read_sign_options(env, options_arg);
  auto message = read_byte_arg(env, message_arg);
  auto key = read_string_arg(env, key_arg);
  auto signature = read_string_arg(env, signature_arg);
  if (!message || !key || !signature || !options || !fits(*message) || !fits(*key) ||
      !fits(*signature)) {
    return bool_result(env, false);
  }
  const int32_t status = vn_sdkcore_sm2_verify_id(
      message->data(), static_cast<uint32_t>(message->size()), id_data(*options), id_size(*options),
      key->text(), static_cast<uint32_t>(key->size()), signature->text(),
      static_cast<uint32_t>(signature->size()), options->form);
  return bool_result(env, status == 0);
}

napi_value sm2PublicKey(napi_env env, napi_callback_info info) {
  auto [key_arg] = fetch_args<1>(env, info);
  auto key = read_string_arg(env, key_arg);
  if (!key || !fits(*key)) return undefined_result(env);
  auto out = make_output(kPublicKeyText);
  if (!out) return undefined_result(env);
  const int32_t status = vn_sdkcore_sm2_public_key_from_private(
      key->text(), static_cast<uint32_t>(key->size()), out->get(), &out->len);
  if (status != 0) return undefined_result(env);
  return string_result(env, out->get(), out->len);
}

napi_value sm2CiphertextToDer(napi_env env, napi_callback_info info) {
  return convert_ciphertext(env, info, vn_sdkcore_sm2_ciphertext_to_der, der_text_capacity);
}

napi_value sm2CiphertextFromDer(napi_env env, napi_callback_info info) {
  return convert_ciphertext(env, info, vn_sdkcore_sm2_ciphertext_from_der, raw_text_capacity);
}

napi_value digest(napi_env env, napi_callback_info info) {
  auto [data_arg, algorithm_arg] = fetch_args<2>(env, info);
  auto data = read_byte_arg(env, data_arg);
  auto algorithm = read_algorithm(env, algorithm_arg);
  if (!data || !algorithm) return undefined_result(env);
  unsigned char bytes[VN_DIGEST_LENGTH];
  uint32_t len = sizeof bytes;
  vn_sdkcore_digest_context ctx;
  int32_t status = vn_sdkcore_digest_init(&ctx, *algorithm);
  if (status == VN_CODEC_OK) status = vn_sdkcore_digest_update(&ctx, data->data(), data->size());
  if (status == VN_CODEC_OK) status = vn_sdkcore_digest_final(&ctx, bytes, &len);
  if (status != VN_CODEC_OK) return undefined_result(env);
  return hex_result(env, bytes, len);
}

}  // namespace vn::js
