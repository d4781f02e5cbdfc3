// JS functions whose bindings are not written yet: each throws an error that
// names it. Every function moves out of this file once its binding exists.
#include "module/bindings.h"
#include "module/call_frame.h"

namespace vn::js {

// Defines a binding named `name` that ignores its arguments and returns whatever not_yet_available
// gives for the stringified name.
#define VN_PENDING(name)                                   \
  napi_value name(napi_env env, napi_callback_info) {      \
    return not_yet_available(env, #name);                  \
  }

// Each line yields one function with the binding signature, so it can be registered like a written
// binding. When a binding is written, its line here has to go, or the name would be defined twice.
VN_PENDING(vornalt_sdkcore_decode)
VN_PENDING(vornalt_sdkcore_decode_sm4)
VN_PENDING(vornalt_sdkcore_message_digest)
VN_PENDING(vornalt_sdkcore_message_digest_sha256)
VN_PENDING(vornalt_sdkcore_decode_aes_content)
VN_PENDING(vornalt_sdkcore_decode_sm_content)
VN_PENDING(vornalt_sdkcore_encode_aes_content)
VN_PENDING(vornalt_sdkcore_encode_sm_content)
VN_PENDING(vornalt_sdkcore_decode_config)
VN_PENDING(vornalt_sdkcore_make_sm2key)
VN_PENDING(vornalt_sdkcore_make_sm2_privatekey)
VN_PENDING(vornalt_sdkcore_sm2_encode)
VN_PENDING(vornalt_sdkcore_sm2_decode)
VN_PENDING(vornalt_sdkcore_make_sm2sign)
VN_PENDING(vornalt_sdkcore_make_sm2verify)
VN_PENDING(vornalt_sdkcore_extract_qarc)
VN_PENDING(vornalt_sdkcore_open_qarc)
VN_PENDING(vornalt_sdkcore_close_qarc)
VN_PENDING(vornalt_sdkcore_fileStatInQarc)
VN_PENDING(vornalt_sdkcore_fileReadInQarc)
VN_PENDING(vornalt_sdkcore_fileReadStringInQarc)
VN_PENDING(vornalt_sdkcore_fileReadChunkInQarc)
VN_PENDING(vornalt_sdkcore_fileStoreInQarc)
VN_PENDING(vornalt_sdkcore_getFsJson)
VN_PENDING(vornalt_sdkcore_decompress)
VN_PENDING(vornalt_sdkcore_decompressData)
VN_PENDING(vornalt_sdkcore_decompressStreamStart)
VN_PENDING(vornalt_sdkcore_decompressStreamUpdate)
VN_PENDING(vornalt_sdkcore_decompressStreamEnd)

}  // namespace vn::js
