// The JS functions of the module, in registration order: the 31 original
// functions, then the later additions (SM2 and digest forms, the
// asynchronous forms, which return promises, and the descriptor-based open). Each is a thin callback over the
// call frame of call_frame.h.
#pragma once

#include "module/napi_host.h"

namespace vn::js {

#define VN_JS_FUNCTIONS(X)                            \
  X(vornalt_sdkcore_info)                             \
  X(vornalt_sdkcore_decode)                           \
  X(vornalt_sdkcore_decode_sm4)                       \
  X(vornalt_sdkcore_message_digest)                   \
  X(vornalt_sdkcore_message_digest_sha256)            \
  X(vornalt_sdkcore_decode_aes_content)               \
  X(vornalt_sdkcore_decode_sm_content)                \
  X(vornalt_sdkcore_encode_aes_content)               \
  X(vornalt_sdkcore_encode_sm_content)                \
  X(vornalt_sdkcore_decode_config)                    \
  X(vornalt_sdkcore_make_sm2key)                      \
  X(vornalt_sdkcore_make_sm2_privatekey)              \
  X(vornalt_sdkcore_sm2_encode)                       \
  X(vornalt_sdkcore_sm2_decode)                       \
  X(vornalt_sdkcore_make_sm2sign)                     \
  X(vornalt_sdkcore_make_sm2verify)                   \
  X(vornalt_sdkcore_businessinfo)                     \
  X(vornalt_sdkcore_extract_qarc)                     \
  X(vornalt_sdkcore_open_qarc)                        \
  X(vornalt_sdkcore_close_qarc)                       \
  X(vornalt_sdkcore_fileStatInQarc)                   \
  X(vornalt_sdkcore_fileReadInQarc)                   \
  X(vornalt_sdkcore_fileReadStringInQarc)             \
  X(vornalt_sdkcore_fileReadChunkInQarc)              \
  X(vornalt_sdkcore_fileStoreInQarc)                  \
  X(vornalt_sdkcore_getFsJson)                        \
  X(vornalt_sdkcore_decompress)                       \
  X(vornalt_sdkcore_decompressData)                   \
  X(vornalt_sdkcore_decompressStreamStart)            \
  X(vornalt_sdkcore_decompressStreamUpdate)           \
  X(vornalt_sdkcore_decompressStreamEnd)

#define VN_JS_ADDITIONS(X) \
  X(sm2SignWithId)           \
  X(sm2VerifyWithId)         \
  X(sm2PublicKey)            \
  X(sm2CiphertextToDer)      \
  X(sm2CiphertextFromDer)    \
  X(digest)                  \
  X(digestFileAsync)         \
  X(extractQarcAsync)        \
  X(packQarcAsync)           \
  X(convertQarcAsync)        \
  X(openQarcAsync)           \
  X(readFileInQarcAsync)     \
  X(readChunkInQarcAsync)    \
  X(storeFileInQarcAsync)    \
  X(decompressFileAsync)     \
  X(decompressBufferAsync)   \
  X(openQarcFd)              \
  X(openQarcFdAsync)         \
  X(extractFromQarcAsync)

#define VN_DECLARE_JS_FUNCTION(name) \
  napi_value name(napi_env env, napi_callback_info info);
VN_JS_FUNCTIONS(VN_DECLARE_JS_FUNCTION)
VN_JS_ADDITIONS(VN_DECLARE_JS_FUNCTION)
#undef VN_DECLARE_JS_FUNCTION

}  // namespace vn::js
