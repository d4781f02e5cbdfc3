// SM2 signer and verifier objects, for apps that sign or verify many
// messages under one key:
//   new Sm2Signer(privateKey, options?)    sign(message) -> signature text
//   new Sm2Verifier(publicKey, options?)   verify(message, signature) -> bool
// both with close(), and options { userId?, der? } as sm2SignWithId's. The
// C object lives in the JS object's wrap: close() releases it (a signer's
// secrets wiped) and the wrap's finaliser releases one never closed.
// Failures throw an Error {code, message} with an SM2 status; a bad
// argument, a call on a closed object or on an object of another class,
// and a constructor called without `new` throw a TypeError.
#include <array>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "module/arguments.h"
#include "module/bindings.h"
#include "module/napi_call.h"
#include "module/sm2_sign_options.h"
#include "vornaltcore/sm2.h"

namespace vn::js {
namespace {

constexpr StatusFamily kSm2 = StatusFamily::sm2;
constexpr int32_t kFailed = VN_SM2_ERR_FAILED;
constexpr uint32_t kSignatureText = 96;  // r || s: 88 characters, DER: at most 96

// What a JS object wraps: the C object (null once closed) and the form of
// its signatures.
template <class Object>
struct Wrapped {
  Object *object = nullptr;
  uint32_t form = VN_SM2_SIGNATURE_RAW;
};
using SignerBox = Wrapped<vn_sm2_signer>;
using VerifierBox = Wrapped<vn_sm2_verifier>;

void release(vn_sm2_signer *s) { vn_sdkcore_sm2_signer_free(s); }
void release(vn_sm2_verifier *v) { vn_sdkcore_sm2_verifier_free(v); }

// A class's traits: its name, type tag, key argument and C constructor.
struct SignerClass {
  using Box = SignerBox;
  static constexpr const char *kName = "Sm2Signer";
  static constexpr const char *kKey = "privateKey";
  static constexpr const char *kSubject = "the private key";
  static constexpr napi_type_tag kTag = {0x8f3c5e21a7d04b69ULL, 0x1e6b9a0c54d2f873ULL};
  static int32_t make(const BytesArg &key, const SignOptions &o, vn_sm2_signer **out) {
    return vn_sdkcore_sm2_signer_new(key.text(), key.len(), o.id_data(), o.id_size(), out);
  }
};
struct VerifierClass {
  using Box = VerifierBox;
  static constexpr const char *kName = "Sm2Verifier";
  static constexpr const char *kKey = "publicKey";
  static constexpr const char *kSubject = "the public key";
  static constexpr napi_type_tag kTag = {0x5b7e0d93c2a14f68ULL, 0xa4c81f36e95b2d07ULL};
  static int32_t make(const BytesArg &key, const SignOptions &o, vn_sm2_verifier **out) {
    return vn_sdkcore_sm2_verifier_new(key.text(), key.len(), o.id_data(), o.id_size(), out);
  }
};

template <class Box>
void finalize(napi_env, void *data, void *) {
  auto *box = static_cast<Box *>(data);
  release(box->object);
  delete box;
}

napi_value type_error(napi_env env, const std::string &message) {
  napi_throw(env, argument_error(env, ArgumentFault::type, kFailed, message));
  return nullptr;
}

// new Class(key, options?): the options first (their getters run JS),
// then the key's bytes, used before JS runs again.
template <class Class>
napi_value construct(napi_env env, napi_callback_info info) {
  napi_value target = nullptr;
  VN_NAPI_CALL(env, napi_get_new_target(env, info, &target));
  if (target == nullptr) return type_error(env, std::string(Class::kName) + " needs new");
  std::size_t argc = 2;
  napi_value args[2] = {nullptr, nullptr};
  napi_value self = nullptr;
  VN_NAPI_CALL(env, napi_get_undefined(env, &args[1]));
  args[0] = args[1];
  VN_NAPI_CALL(env, napi_get_cb_info(env, info, &argc, args, &self, nullptr));
  ArgumentCheck check(env);
  auto options = read_sign_options(check, env, args[1]);
  auto key = check.bytes(args[0], Class::kKey, kFailed);
  if (!check.ok()) return check.thrown();
  auto *box = new (std::nothrow) typename Class::Box;
  if (box == nullptr) return throw_status(env, kSm2, kFailed, "out of memory");
  box->form = options->form;
  const int32_t status = Class::make(*key, *options, &box->object);
  if (status != 0) {
    delete box;
    return throw_status(env, kSm2, status,
                        status == VN_SM2_ERR_ID_TOO_LONG ? "options.userId" : Class::kSubject);
  }
  if (napi_wrap(env, self, box, finalize<typename Class::Box>, nullptr, nullptr) != napi_ok) {
    release(box->object);
    delete box;
    raise_napi_failure(env);
    return nullptr;
  }
  VN_NAPI_CALL(env, napi_type_tag_object(env, self, &Class::kTag));
  return self;
}

// The box of `this`, when it is an open object of the class; else a
// TypeError is pending and the result null. args gets up to N arguments.
template <class Class, std::size_t N>
typename Class::Box *open_box(napi_env env, napi_callback_info info,
                              std::array<napi_value, N> *args) {
  napi_value undefined = nullptr;
  if (napi_get_undefined(env, &undefined) != napi_ok) return nullptr;
  args->fill(undefined);
  std::size_t argc = N;
  napi_value self = nullptr;
  if (napi_get_cb_info(env, info, &argc, args->data(), &self, nullptr) != napi_ok) return nullptr;
  bool tagged = false;
  if (napi_check_object_type_tag(env, self, &Class::kTag, &tagged) != napi_ok || !tagged) {
    type_error(env, std::string("not an ") + Class::kName);
    return nullptr;
  }
  void *data = nullptr;
  if (napi_unwrap(env, self, &data) != napi_ok) return nullptr;
  auto *box = static_cast<typename Class::Box *>(data);
  if (box->object == nullptr) {
    type_error(env, std::string("the ") + Class::kName + " is closed");
    return nullptr;
  }
  return box;
}

// close(): releases the C object now; again, it does nothing.
template <class Class>
napi_value close(napi_env env, napi_callback_info info) {
  std::array<napi_value, 0> none;
  napi_value self = nullptr;
  std::size_t argc = 0;
  VN_NAPI_CALL(env, napi_get_cb_info(env, info, &argc, none.data(), &self, nullptr));
  bool tagged = false;
  VN_NAPI_CALL(env, napi_check_object_type_tag(env, self, &Class::kTag, &tagged));
  if (!tagged) return type_error(env, std::string("not an ") + Class::kName);
  void *data = nullptr;
  VN_NAPI_CALL(env, napi_unwrap(env, self, &data));
  auto *box = static_cast<typename Class::Box *>(data);
  release(box->object);
  box->object = nullptr;
  return undefined_result(env);
}

napi_value sign(napi_env env, napi_callback_info info) {
  std::array<napi_value, 1> args;
  SignerBox *box = open_box<SignerClass>(env, info, &args);
  if (box == nullptr) return nullptr;
  ArgumentCheck check(env);
  auto message = check.bytes(args[0], "message", kFailed);
  if (!check.ok()) return check.thrown();
  auto out = make_output(kSignatureText);
  if (!out) return throw_status(env, kSm2, VN_SM2_ERR_TOO_SMALL, "signature");
  const int32_t status = vn_sdkcore_sm2_signer_sign(box->object, message->data(), message->len(),
                                                    out->get(), InOutLength(*out), box->form);
  if (status != 0) return throw_status(env, kSm2, status, "signature");
  return string_result(env, *out);
}

// false only for a well-formed signature (the key was checked when the
// verifier was made) that does not verify.
napi_value verify(napi_env env, napi_callback_info info) {
  std::array<napi_value, 2> args;
  VerifierBox *box = open_box<VerifierClass>(env, info, &args);
  if (box == nullptr) return nullptr;
  ArgumentCheck check(env);
  auto signature = check.bytes(args[1], "signature", kFailed);
  auto message = check.bytes(args[0], "message", kFailed);
  if (!check.ok()) return check.thrown();
  const int32_t status =
      vn_sdkcore_sm2_verifier_verify(box->object, message->data(), message->len(),
                                     signature->text(), signature->len(), box->form);
  if (status == 0) return bool_result(env, true);
  unsigned char rs[64];
  if (crypto::sm2::read_signature(signature->text(), signature->len(), box->form, rs)) {
    return bool_result(env, false);
  }
  return throw_status(env, kSm2, status, "the signature is malformed");
}

// No C++ exception crosses into the host: out of memory is thrown as an
// Error like every other failure.
template <napi_value (*Callback)(napi_env, napi_callback_info)>
napi_value guarded(napi_env env, napi_callback_info info) noexcept {
  try {
    return Callback(env, info);
  } catch (...) {
    try {
      return throw_status(env, kSm2, kFailed, "out of memory");
    } catch (...) {
      return nullptr;
    }
  }
}

template <class Class, napi_value (*Method)(napi_env, napi_callback_info)>
napi_value define(napi_env env, const char *method_name) {
  const napi_property_descriptor methods[] = {
      {method_name, nullptr, guarded<Method>, nullptr, nullptr, nullptr, napi_default, nullptr},
      {"close", nullptr, guarded<close<Class>>, nullptr, nullptr, nullptr, napi_default,
       nullptr},
  };
  napi_value constructor = nullptr;
  VN_NAPI_CALL(env, napi_define_class(env, Class::kName, NAPI_AUTO_LENGTH,
                                      guarded<construct<Class>>, nullptr, std::size(methods),
                                      methods, &constructor));
  return constructor;
}

}  // namespace

napi_value Sm2Signer(napi_env env) { return define<SignerClass, sign>(env, "sign"); }
napi_value Sm2Verifier(napi_env env) { return define<VerifierClass, verify>(env, "verify"); }

}  // namespace vn::js
