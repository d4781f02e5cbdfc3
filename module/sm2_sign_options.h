// The options of the standard SM2 signatures, { userId?, der? }, shared by
// sm2SignWithId / sm2VerifyWithId and the signer and verifier objects.
#pragma once

#include <cstdint>
#include <optional>

#include "module/arguments.h"
#include "vornaltcore/sm2.h"

namespace vn::js {

struct SignOptions {
  std::optional<BytesArg> user_id;  // empty: the default ID
  uint32_t form = VN_SM2_SIGNATURE_RAW;
  const unsigned char *id_data() const {
    return user_id ? user_id->data() : nullptr;
  }
  uint32_t id_size() const { return user_id ? user_id->len() : 0; }
};

// Read before any other argument: the getters run JS, which may detach a
// buffer another argument points into. A wrongly typed option is recorded
// in `check` (status -1).
std::optional<SignOptions> read_sign_options(ArgumentCheck &check,
                                             napi_env env,
                                             napi_value options);

}  // namespace vn::js
