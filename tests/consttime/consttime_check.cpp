// Runs the secret-handling operations with their secrets marked undefined
// for valgrind's memcheck: any branch or memory index that depends on a
// secret is then reported as a use of an undefined value, and the run
// fails (valgrind --error-exitcode). Outputs are marked defined again
// before they are compared with a run on plain, defined inputs, so only
// the secret code itself can raise a report. Every path that this
// processor (as valgrind presents it) runs is checked; the portable table
// fallbacks are not constant-time and are left out, except in
// --expect-leak mode, which shows that the check catches a table lookup.
#include <valgrind/memcheck.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/dispatch.h"
#include "crypto/base64/base64.h"
#include "crypto/declassify.h"
#include "crypto/encoding.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm3.h"
#include "crypto/sm3/sm3_impl.h"
#include "crypto/sm4/sm4.h"
#include "tools/vornalt/text_forms.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

// The library's hook, here telling memcheck that a value is public.
void vn::crypto::ct_declassify(const void *p, std::size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }

namespace {

using namespace vn::crypto;
using namespace vn::crypto::sm2;

using Bytes = std::vector<unsigned char>;

int g_failures = 0;

void secret(const void *p, size_t n) { VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void publish(const void *p, size_t n) { VALGRIND_MAKE_MEM_DEFINED(p, n); }
template <class T>
void secret(const T &v) { secret(v.data(), v.size()); }
template <class T>
void publish(const T &v) { publish(v.data(), v.size()); }

void expect(bool ok, const std::string &what) {
  if (!ok) {
    std::fprintf(stderr, "wrong result: %s\n", what.c_str());
    ++g_failures;
  }
}

Bytes pattern(size_t n, unsigned seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed * 131 + i * 29 + (i >> 3));
  return b;
}

template <class Body>
void each_path(const char *what, ImplChoice &choice, bool include_portable, Body body) {
  const char *list[16];
  const int n = choice.names(list, 16);
  if (n == 0) {
    // A build that fixes the code at compile time (the MULX/ADX field).
    std::fprintf(stderr, "  %s: fixed at build time\n", what);
    return body(std::string(what) + " fixed");
  }
  for (int i = 0; i < n && i < 16; ++i) {
    // The table fallbacks ("portable", "scalar") are not constant-time.
    if (!include_portable && (std::strcmp(list[i], "portable") == 0 ||
                              std::strcmp(list[i], "scalar") == 0)) {
      continue;
    }
    choice.use(list[i]);
    std::fprintf(stderr, "  %s: %s\n", what, list[i]);
    body(std::string(what) + " " + list[i]);
  }
  choice.use(list[0]);
}

// Key schedule both ways and texts of every length class: one and two
// blocks (padded vectors), a partial group, whole groups and more.
void check_sm4(bool include_portable) {
  each_path("sm4", sm4_dispatch, include_portable, [](const std::string &path) {
    for (size_t blocks : {1, 2, 3, 4, 8, 9, 17}) {
      const std::string what = path + " blocks=" + std::to_string(blocks);
      Bytes key = pattern(16, 1), plain = pattern(16 * blocks, 2);
      Bytes expected(plain.size()), out(plain.size()), back(plain.size());
      sm4_encrypt_with_key(key.data(), plain.data(), expected.data(), blocks);
      secret(key);
      secret(plain);
      sm4_encrypt_with_key(key.data(), plain.data(), out.data(), blocks);
      uint32_t rk[32];
      sm4_expand(key.data(), rk, false);
      Bytes out2(plain.size());
      sm4_crypt(rk, plain.data(), out2.data(), blocks);
      sm4_expand(key.data(), rk, true);
      sm4_crypt(rk, out.data(), back.data(), blocks);
      publish(out);
      publish(out2);
      publish(back);
      publish(key);
      publish(plain);
      expect(out == expected && out2 == expected, what + " encryption");
      expect(back == plain, what + " decryption");
    }
    // The content codec: cipher and base64 of the ciphertext.
    for (size_t n : {1, 16, 31, 100}) {
      Bytes key = pattern(16, 3), data = pattern(n, 4);
      for (auto &c : data) c |= 1;
      Bytes expected(4 * n + 64), out(4 * n + 64);
      uint32_t expected_len = static_cast<uint32_t>(expected.size()), len = expected_len;
      vn_sdkcore_encode_sm4key(data.data(), static_cast<uint32_t>(n), key.data(), 16,
                               expected.data(), &expected_len);
      secret(key);
      secret(data);
      vn_sdkcore_encode_sm4key(data.data(), static_cast<uint32_t>(n), key.data(), 16, out.data(),
                               &len);
      publish(out);
      publish(key);
      publish(data);
      expect(len == expected_len && out == expected, path + " content text n=" + std::to_string(n));
    }
  });
}

void check_aes() {
  each_path("aes", aes_dispatch, false, [](const std::string &path) {
    for (size_t blocks : {1, 8, 9}) {
      Bytes key = pattern(16, 5), plain = pattern(16 * blocks, 6);
      Bytes expected(plain.size()), out(plain.size()), back(plain.size());
      AesSchedule s;
      aes128_expand(key.data(), &s, false);
      aes128_encrypt(&s, plain.data(), expected.data(), blocks);
      secret(key);
      secret(plain);
      aes128_expand(key.data(), &s, true);
      aes128_encrypt(&s, plain.data(), out.data(), blocks);
      aes128_decrypt(&s, out.data(), back.data(), blocks);
      publish(out);
      publish(back);
      publish(key);
      publish(plain);
      expect(out == expected && back == plain, path + " blocks=" + std::to_string(blocks));
    }
  });
}

void check_sm3() {
  each_path("sm3", sm3_dispatch, true, [](const std::string &path) {
    for (size_t n : {32, 64, 200}) {
      Bytes data = pattern(n, 7), expected(32), out(32);
      sm3_digest(data.data(), static_cast<uint32_t>(n), expected.data(), 32);
      secret(data);
      sm3_digest(data.data(), static_cast<uint32_t>(n), out.data(), 32);
      publish(out);
      publish(data);
      expect(out == expected, path + " n=" + std::to_string(n));
    }
  });
}

// Encoding of secret bytes: the vector paths (the scalar path's bulk table
// is for public data) and the encoder that private keys take.
void check_base64() {
  auto encode_all = [](const std::string &what, uint64_t (*encode)(const unsigned char *, uint64_t,
                                                                  unsigned char *)) {
    for (size_t n : {1, 2, 32, 33, 100}) {
      Bytes data = pattern(n, 14), expected((n + 2) / 3 * 4), out(expected.size());
      encode(data.data(), n, expected.data());
      secret(data);
      encode(data.data(), n, out.data());
      publish(out);
      publish(data);
      expect(out == expected, what + " n=" + std::to_string(n));
    }
  };
  each_path("base64", base64_dispatch, false,
            [&](const std::string &path) { encode_all(path, base64_encode_into); });
  std::fprintf(stderr, "  base64: secret encoder\n");
  encode_all("secret encoder", base64_encode_secret_into);
}

// The characters of random texts (each random byte a secret), and the
// tool's hex forms of keys both ways, upper and lower case in.
void check_text_forms() {
  std::fprintf(stderr, "  random text characters, tool hex texts\n");
  Bytes all(256);
  for (size_t b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
  std::string chars(256, '\0'), expected(256, '\0');
  for (size_t b = 0; b < 256; ++b) expected[b] = alphanumeric_of(all[b]);
  secret(all);
  for (size_t b = 0; b < 256; ++b) chars[b] = alphanumeric_of(all[b]);
  publish(chars);
  publish(all);
  expect(chars == expected, "random text characters");

  const std::string want_hex = vn::vornalt::hex_encode(all);
  secret(all);
  std::string hex = vn::vornalt::hex_encode(all);
  publish(hex);
  publish(all);
  expect(hex == want_hex, "tool hex encoding");
  for (std::string text : {want_hex, std::string("00FFaB9c")}) {
    Bytes want, out;
    vn::vornalt::hex_decode(text, want);
    secret(text.data(), text.size());
    const bool ok = vn::vornalt::hex_decode(text, out);
    publish(out);
    expect(ok && out == want, "tool hex decoding");
  }
}

// Private keys as texts both ways, the SM2 scalar paths (key derivation,
// signing with a given k, decryption), the exports that take key texts and
// the signer object.
void check_sm2_once() {
  const Bytes seed = pattern(48, 8);
  char d_text[64] = {}, pub_text[128] = {};
  uint32_t d_len = sizeof d_text, pub_len = sizeof pub_text;
  vn_sdkcore_sm2_private_key(seed.data(), 48, d_text, &d_len);
  vn_sdkcore_sm2_public_key(seed.data(), 48, pub_text, &pub_len);
  {
    Bytes s = seed;
    char text[64] = {}, ptext[128] = {};
    uint32_t len = sizeof text, plen = sizeof ptext;
    secret(s);
    vn_sdkcore_sm2_private_key(s.data(), 48, text, &len);
    vn_sdkcore_sm2_public_key(s.data(), 48, ptext, &plen);
    publish(text, sizeof text);
    publish(ptext, sizeof ptext);
    expect(std::string(text, len) == std::string(d_text, d_len), "private key text from a seed");
    expect(std::string(ptext, plen) == std::string(pub_text, pub_len), "public key from a seed");
  }
  // The key text back to bytes, and the public key from them.
  Bytes d(32), pub(64);
  {
    std::string text(d_text, d_len);
    secret(text.data(), text.size());
    DecodedText decoded(text.data(), d_len);
    publish(decoded.data, decoded.len);
    expect(decoded.len == 32, "private key text decodes to 32 bytes");
    std::memcpy(d.data(), decoded.data, 32);
    Bytes dd = d;
    uint32_t n = 0;
    secret(dd);
    const int status = sm2_public_from_private(dd.data(), 32, pub.data(), &n);
    publish(pub);
    expect(status == 0 && n == 64, "public key from the private key");
  }
  // Signing with a given k and the key, checked by verification.
  {
    Bytes e = pattern(32, 9), k = pattern(32, 10), dd = d, sig(64);
    size_t sig_len = 0;
    secret(k);
    secret(dd);
    const int status = sm2_sign_raw(e.data(), 32, k.data(), 32, dd.data(), 32, sig.data(), &sig_len);
    publish(sig);
    publish(&sig_len, sizeof sig_len);
    expect(status == 0 && sm2_verify_raw(e.data(), 32, pub.data(), 64, sig.data(), 64) == 0,
           "signature with a secret k and key");
  }
  // Decryption with the key of a ciphertext made here.
  {
    const Bytes msg = pattern(40, 11), k = pattern(32, 12);
    Bytes ct(msg.size() + 96), out(msg.size());
    size_t ct_len = 0, out_len = 0;
    expect(sm2_encrypt_raw_for_testing(msg.data(), msg.size(), k.data(), 32, pub.data(), 64, ct.data(),
                           &ct_len) == 0,
           "encryption for the check");
    Bytes dd = d;
    secret(dd);
    const int status = sm2_decrypt_raw(ct.data(), ct_len, dd.data(), 32, out.data(), &out_len);
    publish(out);
    expect(status == 0 && out == msg, "decryption with a secret key");
  }
  // The exports that take the key text alone: its public key, signatures
  // with a user ID and over a digest.
  {
    std::string text(d_text, d_len);
    secret(text.data(), text.size());
    char from_private[128] = {};
    uint32_t from_private_len = sizeof from_private;
    const int status =
        vn_sdkcore_sm2_public_key_from_private(text.data(), d_len, from_private, &from_private_len);
    publish(from_private, sizeof from_private);
    publish(&from_private_len, sizeof from_private_len);
    expect(status == 0 && std::string(from_private, from_private_len) ==
                              std::string(pub_text, pub_len),
           "public key from the key text");
    const Bytes msg = pattern(20, 15), e = pattern(32, 16);
    const unsigned char id[] = "1234567812345678";
    for (uint32_t form : {uint32_t{VN_SM2_SIGNATURE_RAW}, uint32_t{VN_SM2_SIGNATURE_DER}}) {
      char sig[256];
      uint32_t sig_len = sizeof sig;
      int s1 = vn_sdkcore_sm2_sign_id(msg.data(), 20, id, 16, text.data(), d_len, sig, &sig_len,
                                      form);
      publish(sig, sizeof sig);
      publish(&sig_len, sizeof sig_len);
      expect(s1 == 0 && vn_sdkcore_sm2_verify_id(msg.data(), 20, id, 16, pub_text, pub_len, sig,
                                                 sig_len, form) == 0,
             "signature with a user ID through the key text");
      sig_len = sizeof sig;
      s1 = vn_sdkcore_sm2_sign_digest(e.data(), 32, text.data(), d_len, sig, &sig_len, form);
      publish(sig, sizeof sig);
      publish(&sig_len, sizeof sig_len);
      expect(s1 == 0 && vn_sdkcore_sm2_verify_digest(e.data(), 32, pub_text, pub_len, sig,
                                                     sig_len, form) == 0,
             "signature over a digest through the key text");
    }
  }
  // A signer object made of the key text: (1 + d)^-1 stays secret inside
  // it, through every signature it makes.
  {
    std::string text(d_text, d_len);
    secret(text.data(), text.size());
    vn_sm2_signer *signer = nullptr;
    vn_sm2_verifier *verifier = nullptr;
    const int made = vn_sdkcore_sm2_signer_new(text.data(), d_len, nullptr, 0, &signer);
    publish(&signer, sizeof signer);
    expect(made == 0 && signer != nullptr, "signer of the key text");
    vn_sdkcore_sm2_verifier_new(pub_text, pub_len, nullptr, 0, &verifier);
    const Bytes msg = pattern(20, 17);
    for (uint32_t form : {uint32_t{VN_SM2_SIGNATURE_RAW}, uint32_t{VN_SM2_SIGNATURE_DER}}) {
      char sig[256];
      uint32_t sig_len = sizeof sig;
      const int status = vn_sdkcore_sm2_signer_sign(signer, msg.data(), 20, sig, &sig_len, form);
      publish(sig, sizeof sig);
      publish(&sig_len, sizeof sig_len);
      expect(status == 0 && vn_sdkcore_sm2_verifier_verify(verifier, msg.data(), 20, sig, sig_len,
                                                           form) == 0,
             "signature of a signer object");
    }
    vn_sdkcore_sm2_signer_free(signer);
    vn_sdkcore_sm2_verifier_free(verifier);
  }
  // The exports with the key text: signing and decryption.
  {
    std::string text(d_text, d_len);
    secret(text.data(), text.size());
    const Bytes msg = pattern(20, 13);
    char hash[64], sig[2048];
    uint32_t hash_len = sizeof hash, sig_len = sizeof sig;
    const int status = vn_sdkcore_sm2_sign(msg.data(), 20, text.data(), d_len, hash, &hash_len,
                                           sig, &sig_len);
    publish(hash, sizeof hash);
    publish(sig, sizeof sig);
    publish(&sig_len, sizeof sig_len);
    expect(status == 0 && vn_sdkcore_sm2_verify(hash, hash_len, pub_text, pub_len, sig, sig_len) == 0,
           "signature through the key text");
    char ct[512];
    uint32_t ct_len = sizeof ct;
    expect(vn_sdkcore_sm2_encrypt(msg.data(), 20, pub_text, pub_len, ct, &ct_len, 0) == 0,
           "encryption through the key text");
    unsigned char plain[256];
    uint32_t plain_len = sizeof plain;
    const int dec = vn_sdkcore_sm2_decrypt(ct, ct_len, text.data(), d_len, plain, &plain_len, 0);
    publish(plain, sizeof plain);
    publish(&plain_len, sizeof plain_len);
    expect(dec == 0 && plain_len == 20 && std::memcmp(plain, msg.data(), 20) == 0,
           "decryption through the key text");
  }
}

// The inverses modulo p and n on their own, for inputs whose GCD ends at
// once (0, 1) and a full-width one; every operation above takes them too.
void check_sm2_inverses() {
  std::fprintf(stderr, "  sm2 inverses\n");
  for (unsigned seed : {0u, 1u, 17u}) {
    U256 x = {};
    if (seed == 1) x.w[0] = 1;
    if (seed == 17) std::memcpy(x.w, pattern(32, seed).data(), 32);
    x.w[3] &= ~0ULL >> 1;
    U256 want[4], got[4];
    fp_inv(&want[0], &x);
    ord_inv(&want[1], &x);
    fp_ord_inv2(&want[2], &x, &want[3], &x);
    secret(&x, sizeof x);
    fp_inv(&got[0], &x);
    ord_inv(&got[1], &x);
    fp_ord_inv2(&got[2], &x, &got[3], &x);
    publish(got, sizeof got);
    expect(std::memcmp(got, want, sizeof got) == 0, "sm2 inverses of input " + std::to_string(seed));
  }
}

// Every table scan and field code that this processor runs (the MULX/ADX
// field code has its own build of this program: see tests/CMakeLists.txt).
void check_sm2() {
  each_path("sm2 field", sm2::field_dispatch, true, [](const std::string &) {
    each_path("sm2 table scan", sm2::scan_dispatch, true,
              [](const std::string &) { check_sm2_once(); });
  });
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::strcmp(argv[1], "--expect-leak") == 0) {
    // The portable SM4 tables are indexed by key bytes: memcheck must say so.
    sm4_dispatch.use("portable");
    Bytes key = pattern(16, 1), plain = pattern(16, 2), out(16);
    secret(key);
    sm4_encrypt_with_key(key.data(), plain.data(), out.data(), 1);
    publish(out);
    return 0;
  }
  if (RUNNING_ON_VALGRIND == 0) {
    std::fprintf(stderr, "note: not under valgrind; results are checked, timing leaks are not\n");
  }
  std::fprintf(stderr, "paths checked:\n");
  check_sm4(false);
  check_aes();
  check_sm3();
  check_base64();
  check_text_forms();
  check_sm2();
  check_sm2_inverses();
  if (g_failures != 0) std::fprintf(stderr, "%d wrong results\n", g_failures);
  return g_failures == 0 ? 0 : 1;
}
