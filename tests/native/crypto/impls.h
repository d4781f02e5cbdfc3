// Runs a test body once per implementation this machine can run, so every
// path chosen at run time meets the same vectors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/base64/base64.h"
#include "crypto/dispatch.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm3/sm3_impl.h"
#include "crypto/sm4/sm4.h"

struct Primitive {
  const char *what;
  vn::crypto::ImplChoice *choice;
};

inline const Primitive kAesPaths{"aes", &vn::crypto::aes_dispatch};
inline const Primitive kSm4Paths{"sm4", &vn::crypto::sm4_dispatch};
inline const Primitive kSha256Paths{"sha256", &vn::crypto::sha256_dispatch};
inline const Primitive kSm3Paths{"sm3", &vn::crypto::sm3_dispatch};
inline const Primitive kBase64Paths{"base64", &vn::crypto::base64_dispatch};
inline const Primitive kSm2FieldPaths{"sm2 field", &vn::crypto::sm2::field_dispatch};
inline const Primitive kSm2ScanPaths{"sm2 table scan", &vn::crypto::sm2::scan_dispatch};

inline std::vector<std::string> path_names(const Primitive &p) {
  const char *names[16];
  const int n = p.choice->names(names, 16);
  return {names, names + (n < 16 ? n : 16)};
}

// Calls body() with each path selected in turn, then restores the fastest.
template <class Body>
void for_each_path(const Primitive &p, Body body) {
  const auto names = path_names(p);
  for (const auto &name : names) {
    SCOPED_TRACE(std::string(p.what) + " path " + name);
    ASSERT_TRUE(p.choice->use(name.c_str()));
    body();
  }
  p.choice->use(names.front().c_str());
}

// Every combination of AES and SM4 paths, for the codec tests.
template <class Body>
void for_each_cipher_path(Body body) {
  for_each_path(kAesPaths, [&] { for_each_path(kSm4Paths, body); });
}
