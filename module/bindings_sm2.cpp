// SM2 functions: keys, encryption, signature and verification. Key texts
// are read into fixed buffers (a longer text is cut to 10239 bytes); the
// message or ciphertext is a heap text. Private keys, seeds and plaintexts
// are wiped with their buffers.
#include <cstdint>

#include "module/bindings.h"
#include "module/arguments.h"
#include "vornaltcore/sm2.h"

namespace vn::js {
namespace {

// Order 1: the ciphertext components run C1, C3, C2.
constexpr uint32_t kOrderC1C3C2 = 1;
// What make_sm2verify answers when an argument is not a text.
constexpr int32_t kVerifyFailed = VN_SM2_ERR_FAILED;

}  // namespace

// Makes a key pair into two fixed buffers, the private one wiped on release, and answers
// {private_key, public_key}. A failed allocation or a nonzero library status gives undefined, so
// the status number itself never reaches JS.
napi_value vornalt_sdkcore_make_sm2key(napi_env env, napi_callback_info) {
  auto private_key = make_output(kFixedTextSize, Secret::yes);
  auto public_key = make_output(kFixedTextSize);
  if (!private_key || !public_key) return undefined_result(env);
  const int32_t status =
      vn_sdkcore_sm2_make_key(private_key->get(), InOutLength(*private_key),
                              public_key->get(), InOutLength(*public_key));
  if (status != 0) return undefined_result(env);
  return object_result(
      env,
      {{"private_key",
        string_result(env, *private_key)},
       {"public_key", string_result(env, *public_key)}});
}

// Derives a private key from a seed text. The seed and the result both sit in wiped buffers. A
// non-string seed, a failed allocation or a nonzero status gives undefined.
napi_value vornalt_sdkcore_make_sm2_privatekey(napi_env env,
                                               napi_callback_info info) {
  auto [arg] = fetch_args<1>(env, info);
  auto seed = read_text(env, arg, Secret::yes);
  if (!seed) return undefined_result(env);
  auto out = make_output(kFixedTextSize, Secret::yes);
  if (!out) return undefined_result(env);
  const int32_t status = vn_sdkcore_sm2_private_key(seed->bytes(), seed->len(),
                                                    out->get(), InOutLength(*out));
  if (status != 0) return undefined_result(env);
  return string_result(env, *out);
}

// Encrypts with the public key in C1 C3 C2 order. The plaintext is the secret here, so the message
// gets the wiped buffer and the key is an ordinary fixed text. The output is sized by
// encoded_length of the message length before the call.
napi_value vornalt_sdkcore_sm2_encode(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg] = fetch_args<2>(env, info);
  auto message = read_text(env, message_arg, Secret::yes);
  auto key = read_fixed_text(env, key_arg);
  if (!message || !key) return undefined_result(env);
  auto out = make_output(encoded_length(message->len()));
  if (!out) return undefined_result(env);
  const int32_t status =
      vn_sdkcore_sm2_encrypt(message->bytes(), message->len(), key->get(),
                             key->len(), out->get(), InOutLength(*out), kOrderC1C3C2);
  if (status != 0) return undefined_result(env);
  return string_result(env, *out);
}

// Decrypts with the same order constant as sm2_encode. Here the key and the recovered plaintext
// are wiped and the ciphertext is not. The output is sized by quadruple_length of the ciphertext
// length.
napi_value vornalt_sdkcore_sm2_decode(napi_env env, napi_callback_info info) {
  auto [ciphertext_arg, key_arg] = fetch_args<2>(env, info);
  auto ciphertext = read_text(env, ciphertext_arg);
  auto key = read_fixed_text(env, key_arg, Secret::yes);
  if (!ciphertext || !key) return undefined_result(env);
  auto out = make_output(quadruple_length(ciphertext->len()), Secret::yes);
  if (!out) return undefined_result(env);
  const int32_t status =
      vn_sdkcore_sm2_decrypt(ciphertext->get(), ciphertext->len(), key->get(),
                             key->len(), out->bytes(), InOutLength(*out), kOrderC1C3C2);
  if (status != 0) return undefined_result(env);
  return string_result(env, *out);
}

// Signs the message and answers {hash, sign}: the hash the library computed and the signature.
// These two are what make_sm2verify takes back, together with the public key.
napi_value vornalt_sdkcore_make_sm2sign(napi_env env, napi_callback_info info) {
  auto [message_arg, key_arg] = fetch_args<2>(env, info);
  auto message = read_text(env, message_arg);
  auto key = read_fixed_text(env, key_arg, Secret::yes);
  if (!message || !key) return undefined_result(env);
  auto hash = make_output(kFixedTextSize);
  auto sign = make_output(kFixedTextSize);
  if (!hash || !sign) return undefined_result(env);
  const int32_t status =
      vn_sdkcore_sm2_sign(message->bytes(), message->len(), key->get(), key->len(),
                          hash->get(), InOutLength(*hash), sign->get(), InOutLength(*sign));
  if (status != 0) return undefined_result(env);
  return object_result(env,
                       {{"hash", string_result(env, *hash)},
                        {"sign", string_result(env, *sign)}});
}

// Unlike the other functions here, it answers a number rather than undefined. That number is the
// library's status, or kVerifyFailed when any of the three arguments is not a string, so a caller
// checks for 0.
napi_value vornalt_sdkcore_make_sm2verify(napi_env env,
                                          napi_callback_info info) {
  auto [hash_arg, key_arg, sign_arg] = fetch_args<3>(env, info);
  // All three are fixed texts, so a longer hash, key or signature is cut before it reaches the
  // library.
  auto hash = read_fixed_text(env, hash_arg);
  auto key = read_fixed_text(env, key_arg);
  auto sign = read_fixed_text(env, sign_arg);
  if (!hash || !key || !sign) return int32_result(env, kVerifyFailed);
  const int32_t status = vn_sdkcore_sm2_verify(
      hash->get(), hash->len(), key->get(), key->len(), sign->get(), sign->len());
  return int32_result(env, status);
}

}  // namespace vn::js
