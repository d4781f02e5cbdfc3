// Content codec and digest functions: one heap-text argument, one output
// buffer sized from the text's byte length n, a string result.
#include <cstdint>

#include "module/bindings.h"
#include "module/arguments.h"
#include "vornaltcore/crypto.h"

namespace vn::js {
namespace {

using TextCore = int32_t (*)(const unsigned char *, uint32_t, unsigned char *,
                             uint32_t *);

// Digests get a fixed-size output buffer whatever the input length is.
uint64_t digest_buffer(uint64_t) { return kDigestBufferSize; }

// Which side of a call holds plaintext, to be wiped with its buffer: the
// input of an encoder, the output of a decoder.
enum class Plain { input, output, neither };

// Reads one text argument and sizes the output from its byte length with capacity_of. It calls the
// core, then returns the output as a string. Any failure (bad argument, allocation or a nonzero
// status) gives undefined. The side marked by `plain` is read or allocated as Secret so that its
// buffer is wiped.
napi_value text_call(napi_env env, napi_callback_info info, TextCore core,
                     uint64_t (*capacity_of)(uint64_t), Plain plain) {
  auto [arg] = fetch_args<1>(env, info);
  auto text = read_text(
      env, arg, plain == Plain::input ? Secret::yes : Secret::no);
  if (!text) return undefined_result(env);
  auto out = make_output(capacity_of(text->len()),
                            plain == Plain::output ? Secret::yes : Secret::no);
  if (!out) return undefined_result(env);
  const int32_t status =
      core(text->bytes(), text->len(), out->bytes(), InOutLength(*out));
  if (status != 0) return undefined_result(env);
  return string_result(env, *out);
}

}  // namespace

// Decoders size their output with triple_length and treat the output as plaintext.
napi_value vornalt_sdkcore_decode(napi_env env, napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_decode, triple_length, Plain::output);
}

napi_value vornalt_sdkcore_decode_sm4(napi_env env, napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_decode_sm4,
                   triple_length, Plain::output);
}

// The digest functions treat neither side as plaintext, so neither buffer is allocated as Secret.
napi_value vornalt_sdkcore_message_digest(napi_env env,
                                          napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_message_digest,
                   digest_buffer, Plain::neither);
}

napi_value vornalt_sdkcore_message_digest_sha256(napi_env env,
                                                 napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_message_digest_sha256,
                   digest_buffer, Plain::neither);
}

napi_value vornalt_sdkcore_decode_aes_content(napi_env env,
                                              napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_decode_aes_content,
                   triple_length, Plain::output);
}

napi_value vornalt_sdkcore_decode_sm_content(napi_env env,
                                             napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_decode_sm_content,
                   triple_length, Plain::output);
}

// Encoders size their output with encoded_length and treat the input as plaintext, wiping the
// copied text.
napi_value vornalt_sdkcore_encode_aes_content(napi_env env,
                                              napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_encode_aes_content,
                   encoded_length, Plain::input);
}

napi_value vornalt_sdkcore_encode_sm_content(napi_env env,
                                             napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_encode_sm_content,
                   encoded_length, Plain::input);
}

napi_value vornalt_sdkcore_decode_config(napi_env env,
                                         napi_callback_info info) {
  return text_call(env, info, vn_sdkcore_decode_config,
                   triple_length, Plain::output);
}

}  // namespace vn::js
