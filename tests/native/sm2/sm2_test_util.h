// Helpers shared by the SM2 tests: hex and base64 conversions through
// OpenSSL, so that expected values never come from the code under test.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "crypto/sm2/sm2_internal.h"

namespace sm2test {

using namespace vn::crypto;
using namespace vn::crypto::sm2;

using Bytes = std::vector<unsigned char>;

// Reads two hex digits at a time through std::stoi in base 16. A trailing odd digit is dropped, so
// "ABC" gives the single byte 0xAB, and a pair that is not hex makes stoi throw.
inline Bytes from_hex(const std::string &hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// Uppercase digits, so results compare directly with the uppercase constants in the tests.
inline std::string to_hex(const unsigned char *p, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline std::string to_hex(const Bytes &b) { return to_hex(b.data(), b.size()); }

inline U256 u256_hex(const std::string &hex) {
  U256 r;
  const Bytes b = from_hex(hex);
  u256_from_be(&r, b.data());
  return r;
}

inline std::string hex_u256(const U256 &a) {
  unsigned char b[32];
  u256_to_be(b, &a);
  return to_hex(b, 32);
}

inline std::string b64(const Bytes &b) {
  // Base64 takes four characters for every started three-byte group, plus one for the NUL that
  // EVP_EncodeBlock writes. The resize drops the NUL: 32 bytes give 44 characters and 64 bytes
  // give 88.
  std::string out(4 * ((b.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), b.data(),
                                static_cast<int>(b.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

inline Bytes unb64(const std::string &s) {
  // EVP_DecodeBlock counts padding as decoded zero bytes, so one byte is removed for each trailing
  // '='. For example, the 44-character text of 32 bytes ends in one '=', decodes to 33 bytes and
  // is cut to 32. A malformed text makes it return -1, and an empty vector comes back.
  Bytes out(s.size() * 3 / 4 + 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(s.data()),
                                static_cast<int>(s.size()));
  if (n < 0) return {};
  size_t len = static_cast<size_t>(n);
  if (!s.empty() && s.back() == '=') --len;
  if (s.size() > 1 && s[s.size() - 2] == '=') --len;
  out.resize(len);
  return out;
}

inline Bytes sm3(const Bytes &m) {
  Bytes out(32);
  unsigned int n = 0;
  EVP_Digest(m.data(), m.size(), out.data(), &n, EVP_sm3(), nullptr);
  return out;
}

inline const char *kP = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF";
inline const char *kN = "FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123";
inline const char *kB = "28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93";
inline const char *kGx = "32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7";
inline const char *kGy = "BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0";

// Plain (non-Montgomery) coordinates of an affine point, as hex.
inline std::string point_hex(const AffinePoint &a) {
  unsigned char b[64];
  affine_to_bytes(b, &a);
  return to_hex(b, 64);
}

struct KeyPair {
  std::string priv, pub;  // texts
};

// An SM2 key made by OpenSSL, with its texts in our form.
struct OpensslKey {
  // The key is generated in the member initializer, before the constructor body reads its scalar
  // and point.
  EVP_PKEY *pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
  KeyPair texts;
  OpensslKey() {
    BIGNUM *d = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_PRIV_KEY, &d);
    Bytes db(32);
    // Left-pads d to 32 bytes, so a scalar with leading zero bytes still makes a 44-character
    // text.
    BN_bn2binpad(d, db.data(), 32);
    BN_free(d);
    unsigned char point[65];
    size_t len = 0;
    EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
    // The public key comes out as 65 bytes in the uncompressed encoding. Skipping the leading
    // format byte leaves the 64 bytes of x and y that the texts carry.
    texts = {b64(db), b64(Bytes(point + 1, point + 65))};
  }
  // pkey is owned by this object and freed here, so an OpensslKey must not be copied; the tests
  // hold several of them through unique_ptr.
  ~OpensslKey() { EVP_PKEY_free(pkey); }
};

}  // namespace sm2test
