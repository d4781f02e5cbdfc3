// The JS functions of the module, listed by family with the file that
// implements them. The 31 `vornalt_sdkcore_` functions come first, in their order;
// the later additions follow, grouped by family.
//
// Each entry names how the function fails when C++ throws under it (out of
// memory): `classic` functions (the 31) give their failure result (undefined), `sync`
// additions throw an Error, `promise` functions return a rejected promise.
#pragma once

#include "module/napi_host.h"

namespace vn::js {

// An X-macro list: each X(name, kind) entry is expanded by the macro passed in, in the order
// shown, so reordering entries changes the order of every expansion.
#define VN_JS_FUNCTIONS(X)                                          \
  /* bindings_info.cpp */                                           \
  X(vornalt_sdkcore_info, classic)                                   \
  /* bindings_content.cpp */                                        \
  X(vornalt_sdkcore_decode, classic)                                 \
  X(vornalt_sdkcore_decode_sm4, classic)                             \
  X(vornalt_sdkcore_message_digest, classic)                         \
  X(vornalt_sdkcore_message_digest_sha256, classic)                  \
  X(vornalt_sdkcore_decode_aes_content, classic)                     \
  X(vornalt_sdkcore_decode_sm_content, classic)                      \
  X(vornalt_sdkcore_encode_aes_content, classic)                     \
  X(vornalt_sdkcore_encode_sm_content, classic)                      \
  X(vornalt_sdkcore_decode_config, classic)                          \
  /* bindings_sm2.cpp */                                            \
  X(vornalt_sdkcore_make_sm2key, classic)                            \
  X(vornalt_sdkcore_make_sm2_privatekey, classic)                    \
  X(vornalt_sdkcore_sm2_encode, classic)                             \
  X(vornalt_sdkcore_sm2_decode, classic)                             \
  X(vornalt_sdkcore_make_sm2sign, classic)                           \
  X(vornalt_sdkcore_make_sm2verify, classic)                         \
  /* bindings_info.cpp */                                           \
  X(vornalt_sdkcore_businessinfo, classic)                           \
  /* bindings_package.cpp */                                        \
  X(vornalt_sdkcore_extract_qarc, classic)                           \
  X(vornalt_sdkcore_open_qarc, classic)                              \
  X(vornalt_sdkcore_close_qarc, classic)                             \
  X(vornalt_sdkcore_fileStatInQarc, classic)                         \
  X(vornalt_sdkcore_fileReadInQarc, classic)                         \
  X(vornalt_sdkcore_fileReadStringInQarc, classic)                   \
  X(vornalt_sdkcore_fileReadChunkInQarc, classic)                    \
  X(vornalt_sdkcore_fileStoreInQarc, classic)                        \
  X(vornalt_sdkcore_getFsJson, classic)                              \
  /* bindings_decompress.cpp */                                     \
  X(vornalt_sdkcore_decompress, classic)                             \
  X(vornalt_sdkcore_decompressData, classic)                         \
  X(vornalt_sdkcore_decompressStreamStart, classic)                  \
  X(vornalt_sdkcore_decompressStreamUpdate, classic)                 \
  X(vornalt_sdkcore_decompressStreamEnd, classic)

// The later functions, listed in the same X(name, kind) form and expanded after VN_JS_FUNCTIONS
// wherever both are used.
#define VN_JS_ADDITIONS(X)                                          \
  /* bindings_status.cpp */                                         \
  X(statusText, sync)                                               \
  /* bindings_digest.cpp */                                         \
  X(digest, sync)                                                   \
  X(digestAsync, promise)                                           \
  X(digestFileAsync, promise)                                       \
  /* bindings_sm2_standard.cpp */                                   \
  X(sm2SignWithId, sync)                                            \
  X(sm2VerifyWithId, sync)                                          \
  X(sm2PublicKey, sync)                                             \
  X(sm2CiphertextToDer, sync)                                       \
  X(sm2CiphertextFromDer, sync)                                     \
  /* bindings_package.cpp */                                        \
  X(openQarcFd, sync)                                               \
  /* bindings_package_async.cpp */                                  \
  X(extractQarcAsync, promise)                                      \
  X(packQarcAsync, promise)                                         \
  X(convertQarcAsync, promise)                                      \
  X(openQarcAsync, promise)                                         \
  X(openQarcFdAsync, promise)                                       \
  X(readFileInQarcAsync, promise)                                   \
  X(readChunkInQarcAsync, promise)                                  \
  X(storeFileInQarcAsync, promise)                                  \
  X(extractFromQarcAsync, promise)                                  \
  /* bindings_decompress_async.cpp */                               \
  X(decompressFileAsync, promise)                                   \
  X(decompressBufferAsync, promise)

// Classes, registered after the functions: each entry's function defines
// the class and returns its constructor.
#define VN_JS_CLASSES(X)                                            \
  /* bindings_sm2_objects.cpp */                                    \
  X(Sm2Signer)                                                      \
  X(Sm2Verifier)

// Declares each listed name as a Node-API callback taking env and info; the kind argument is not
// used by this expansion.
#define VN_DECLARE_JS_FUNCTION(name, kind) \
  napi_value name(napi_env env, napi_callback_info info);
// Both lists are expanded with the same macro, so every function has a declaration, and a name
// listed twice would be declared twice.
VN_JS_FUNCTIONS(VN_DECLARE_JS_FUNCTION)
VN_JS_ADDITIONS(VN_DECLARE_JS_FUNCTION)
#undef VN_DECLARE_JS_FUNCTION
#define VN_DECLARE_JS_CLASS(name) napi_value name(napi_env env);
VN_JS_CLASSES(VN_DECLARE_JS_CLASS)
#undef VN_DECLARE_JS_CLASS

}  // namespace vn::js
