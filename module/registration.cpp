// Registers the Node-API module "vornaltcore" when the library is loaded.
#include <cstddef>
#include <iterator>

#include "module/bindings.h"
#include "module/call_frame.h"
#include "module/handle_registry.h"

namespace {

using namespace vn::js;

#define VN_METHOD(name) \
  {#name, nullptr, guarded<name>, nullptr, nullptr, nullptr, napi_default, nullptr},
const napi_property_descriptor core_methods[] = {
    VN_JS_FUNCTIONS(VN_METHOD) VN_JS_ADDITIONS(VN_METHOD)};
#undef VN_METHOD

#define VN_COUNT(name) +1
static_assert(0 VN_JS_FUNCTIONS(VN_COUNT) == 31, "the module offers 31 functions");
#undef VN_COUNT
constexpr std::size_t kMethodCount = std::size(core_methods);

// At the environment's teardown (a worker ending, an ability's environment
// destroyed) the handles it opened go with it.
void release_environment_handles(void *env) { release_owner(env); }

napi_value core_module_init(napi_env env, napi_value exports) {
  if (adopt_owner(env)) {
    napi_add_env_cleanup_hook(env, release_environment_handles, env);
  }
  napi_define_properties(env, exports, kMethodCount, core_methods);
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
__attribute__((constructor)) void register_core_module() {
  if (napi_module_register != nullptr) napi_module_register(&core_module);
}

}  // namespace
