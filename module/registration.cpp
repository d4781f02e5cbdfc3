// Registers the Node-API module "vornaltcore" when the library is loaded.
#include <cstddef>
#include <iterator>
#include <new>

#include "module/async_task.h"
#include "module/bindings.h"
#include "module/handle_registry.h"
#include "module/napi_call.h"
#include "module/rejection.h"

namespace {

using namespace vn::js;

// What a function gives when C++ throws under it (out of memory): never
// an exception across Node-API, and never undefined from a function that
// promises a promise.
enum class Failure { classic, sync, promise };

napi_value out_of_memory(napi_env env, Failure failure) {
  if (failure == Failure::classic) return nullptr;  // undefined
  napi_value error = nullptr;
  napi_value message = nullptr;
  VN_NAPI_CALL(env, napi_create_string_utf8(env, "out of memory",
                                            NAPI_AUTO_LENGTH, &message));
  VN_NAPI_CALL(env, napi_create_error(env, nullptr, message, &error));
  napi_value code = nullptr;
  VN_NAPI_CALL(env, napi_create_int32(env, -1, &code));
  VN_NAPI_CALL(env, napi_set_named_property(env, error, "code", code));
  if (failure == Failure::promise) return rejected_promise(env, error);
  napi_throw(env, error);
  return nullptr;
}

template <napi_value (*Binding)(napi_env, napi_callback_info), Failure kind>
napi_value guarded(napi_env env, napi_callback_info info) noexcept {
  try {
    return Binding(env, info);
  } catch (...) {
    try {
      return out_of_memory(env, kind);
    } catch (...) {
      return nullptr;
    }
  }
}

// Enumerable, so that Object.keys(module) lists every function.
#define VN_METHOD(name, kind)                                            \
  {#name,  nullptr, guarded<name, Failure::kind>, nullptr, nullptr, nullptr, \
   napi_enumerable, nullptr},
const napi_property_descriptor core_methods[] = {
    VN_JS_FUNCTIONS(VN_METHOD) VN_JS_ADDITIONS(VN_METHOD)};
#undef VN_METHOD

#define VN_COUNT(name, kind) +1
static_assert(0 VN_JS_FUNCTIONS(VN_COUNT) == 31, "the module offers 31 functions");
#undef VN_COUNT
constexpr std::size_t kMethodCount = std::size(core_methods);

// At the environment's teardown (a worker ending, an ability's environment
// destroyed) the handles it opened go with it.
void release_environment_handles(void *env) { release_owner(env); }

napi_value core_module_init(napi_env env, napi_value exports) {
  if (adopt_owner(env)) {
    VN_NAPI_CALL(env, napi_add_env_cleanup_hook(
                          env, release_environment_handles, env));
  }
  VN_NAPI_CALL(env,
               napi_define_properties(env, exports, kMethodCount, core_methods));
#define VN_CLASS(name) \
  {#name, nullptr, nullptr, nullptr, nullptr, name(env), napi_enumerable, nullptr},
  const napi_property_descriptor classes[] = {VN_JS_CLASSES(VN_CLASS)};
#undef VN_CLASS
  for (const napi_property_descriptor &c : classes) {
    if (c.value == nullptr) return nullptr;  // an exception is pending
  }
  VN_NAPI_CALL(env, napi_define_properties(env, exports, std::size(classes), classes));
  return exports;
}

napi_module core_module = {
    1,                  // nm_version
    0,                  // nm_flags
    nullptr,            // nm_filename
    core_module_init,   // nm_register_func
    "vornaltcore",      // nm_modname
    nullptr,            // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
};

// Without a Node-API host in the process (a plain native caller) the weak
// reference is null and there is nothing to register with.
//
// Node 18's node_api.h marks napi_module_register deprecated for C++ in
// favour of its NAPI_MODULE_INIT symbol lookup, but the OpenHarmony runtime
// finds modules only through this call, so the warning is silenced here and
// nowhere else.
__attribute__((constructor)) void register_core_module() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (napi_module_register != nullptr) napi_module_register(&core_module);
#pragma GCC diagnostic pop
}

}  // namespace
