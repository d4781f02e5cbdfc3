// Runs a test body once per implementation this machine can run, so every
// path chosen at run time meets the same vectors.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/base64/base64.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm3/sm3_impl.h"
#include "crypto/sm4/sm4.h"

struct Primitive {
  const char *what;
  int (*names)(const char **, int);
  bool (*use)(const char *);
};

inline const Primitive kAesPaths{"aes", aes_impl_names, aes_use_impl};
inline const Primitive kSm4Paths{"sm4", sm4_impl_names, sm4_use_impl};
inline const Primitive kSha256Paths{"sha256", sha256_impl_names, sha256_use_impl};
inline const Primitive kSm3Paths{"sm3", sm3_impl_names, sm3_use_impl};
inline const Primitive kBase64Paths{"base64", base64_impl_names, base64_use_impl};

inline std::vector<std::string> path_names(const Primitive &p) {
  const char *names[16];
  const int n = p.names(names, 16);
  return {names, names + (n < 16 ? n : 16)};
}

// Calls body() with each path selected in turn, then restores the fastest.
template <class Body>
void for_each_path(const Primitive &p, Body body) {
  const auto names = path_names(p);
  for (const auto &name : names) {
    SCOPED_TRACE(std::string(p.what) + " path " + name);
    ASSERT_TRUE(p.use(name.c_str()));
    body();
  }
  p.use(names.front().c_str());
}

// Every combination of AES and SM4 paths, for the codec tests.
template <class Body>
void for_each_cipher_path(Body body) {
  for_each_path(kAesPaths, [&] { for_each_path(kSm4Paths, body); });
}
