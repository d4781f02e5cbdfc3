// The JS functions of the module, listed by family with the file that
// implements them. The design's 31 functions come first, in their order;
// the later additions follow, grouped by family.
//
// Each entry names how the function fails when C++ throws under it (out of
// memory): `design` functions give their failure result (undefined), `sync`
// additions throw an Error, `promise` functions return a rejected promise.
#pragma once

#include "module/napi_host.h"

namespace vn::js {

#define VN_JS_FUNCTIONS(X)                                          \
  /* bindings_info.cpp */                                           \
  X(vornalt_sdkcore_info, design)                                   \
  /* bindings_content.cpp */                                        \
  X(vornalt_sdkcore_decode, design)                                 \
  X(vornalt_sdkcore_decode_sm4, design)                             \
  X(vornalt_sdkcore_message_digest, design)                         \
  X(vornalt_sdkcore_message_digest_sha256, design)                  \
  X(vornalt_sdkcore_decode_aes_content, design)                     \
  X(vornalt_sdkcore_decode_sm_content, design)                      \
  X(vornalt_sdkcore_encode_aes_content, design)                     \
  X(vornalt_sdkcore_encode_sm_content, design)                      \
  X(vornalt_sdkcore_decode_config, design)                          \
  /* bindings_sm2.cpp */                                            \
  X(vornalt_sdkcore_make_sm2key, design)                            \
  X(vornalt_sdkcore_make_sm2_privatekey, design)                    \
  X(vornalt_sdkcore_sm2_encode, design)                             \
  X(vornalt_sdkcore_sm2_decode, design)                             \
  X(vornalt_sdkcore_make_sm2sign, design)                           \
  X(vornalt_sdkcore_make_sm2verify, design)                         \
  /* bindings_info.cpp */                                           \
  X(vornalt_sdkcore_businessinfo, design)                           \
  /* bindings_package.cpp */                                        \
  X(vornalt_sdkcore_extract_qarc, design)                           \
  X(vornalt_sdkcore_open_qarc, design)                              \
  X(vornalt_sdkcore_close_qarc, design)                             \
  X(vornalt_sdkcore_fileStatInQarc, design)                         \
  X(vornalt_sdkcore_fileReadInQarc, design)                         \
  X(vornalt_sdkcore_fileReadStringInQarc, design)                   \
  X(vornalt_sdkcore_fileReadChunkInQarc, design)                    \
  X(vornalt_sdkcore_fileStoreInQarc, design)                        \
  X(vornalt_sdkcore_getFsJson, design)                              \
  /* bindings_decompress.cpp */                                     \
  X(vornalt_sdkcore_decompress, design)                             \
  X(vornalt_sdkcore_decompressData, design)                         \
  X(vornalt_sdkcore_decompressStreamStart, design)                  \
  X(vornalt_sdkcore_decompressStreamUpdate, design)                 \
  X(vornalt_sdkcore_decompressStreamEnd, design)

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

#define VN_DECLARE_JS_FUNCTION(name, kind) \
  napi_value name(napi_env env, napi_callback_info info);
VN_JS_FUNCTIONS(VN_DECLARE_JS_FUNCTION)
VN_JS_ADDITIONS(VN_DECLARE_JS_FUNCTION)
#undef VN_DECLARE_JS_FUNCTION
#define VN_DECLARE_JS_CLASS(name) napi_value name(napi_env env);
VN_JS_CLASSES(VN_DECLARE_JS_CLASS)
#undef VN_DECLARE_JS_CLASS

}  // namespace vn::js
