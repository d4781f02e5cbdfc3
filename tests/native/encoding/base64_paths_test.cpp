// Every base64 path this machine runs against the scalar path and against
// OpenSSL, on texts long enough to fill vector blocks and with the bytes the
// lenient decoder treats specially at every place relative to a block.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "crypto/base64/base64.h"
#include "crypto/encoding.h"
#include "native/crypto/impls.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes random_bytes(std::mt19937 &rng, size_t n) {
  Bytes b(n);
  for (auto &x : b) x = static_cast<unsigned char>(rng());
  return b;
}

// Exactly sized heap buffers, so that the sanitizer build sees any write
// past the documented bounds.
Bytes encode_with(const Base64Impl &impl, const Bytes &data) {
  Bytes out((data.size() + 2) / 3 * 4 + 1);
  out.resize(impl.encode(data.data(), data.size(), out.data()));
  return out;
}

Bytes decode_with(const Base64Impl &impl, const Bytes &text) {
  Bytes out(std::max<size_t>(text.size() / 4 * 3 + text.size() % 4 * 3 / 4, 1));
  out.resize(impl.decode(text.data(), text.size(), out.data()));
  return out;
}

// The lenient rules through OpenSSL's strict decoder: drop the bytes
// outside the alphabet, cut at the first '=', pad the last group.
Bytes decode_openssl(const Bytes &text) {
  std::string clean;
  for (unsigned char c : text) {
    if (c == '=') break;
    if (std::isalnum(c) && c < 0x80) clean += static_cast<char>(c);
    if (c == '+' || c == '/') clean += static_cast<char>(c);
  }
  if (clean.size() % 4 == 1) clean.pop_back();
  const size_t pad = (4 - clean.size() % 4) % 4;
  clean.append(pad, '=');
  Bytes out(clean.size() / 4 * 3 + 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(clean.data()),
                                static_cast<int>(clean.size()));
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

// The decoder for secret texts, held to the same results as every path.
const Base64Impl kSecretDecoder = {"secret-text", [] { return true; }, base64_encode_scalar,
                                   base64_decode_secret_into};

std::vector<const Base64Impl *> paths() {
  std::vector<const Base64Impl *> impls{&kSecretDecoder};
  for (const auto &name : path_names(kBase64Paths)) {
    base64_dispatch.use(name.c_str());
    impls.push_back(base64_impl());
  }
  base64_dispatch.use(path_names(kBase64Paths).front().c_str());
  return impls;
}

TEST(Base64Paths, EncodeAndDecodeAgreeWithOpenSsl) {
  std::mt19937 rng(11);
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 200; ++n) sizes.push_back(n);
  for (size_t n : {1000, 3072, 4096, 65537}) sizes.push_back(n);
  for (const Base64Impl *impl : paths()) {
    SCOPED_TRACE(impl->name);
    for (size_t n : sizes) {
      const Bytes data = random_bytes(rng, n);
      Bytes expected((n + 2) / 3 * 4 + 1);
      expected.resize(static_cast<size_t>(
          EVP_EncodeBlock(expected.data(), data.data(), static_cast<int>(n))));
      ASSERT_EQ(encode_with(*impl, data), expected) << "n=" << n;
      ASSERT_EQ(decode_with(*impl, expected), data) << "n=" << n;
    }
  }
}

// One byte of every value at every place of a clean text three 64-byte
// blocks long, each path against the scalar one.
TEST(Base64Paths, EveryByteAtEveryPlace) {
  std::mt19937 rng(5);
  const Bytes data = random_bytes(rng, 150);
  const Bytes clean = encode_with(base64_scalar_impl, data);  // 200 characters
  const auto impls = paths();
  for (size_t at = 0; at < clean.size(); ++at) {
    for (unsigned b = 0; b < 256; ++b) {
      Bytes text = clean;
      text[at] = static_cast<unsigned char>(b);
      const Bytes expected = decode_with(base64_scalar_impl, text);
      for (const Base64Impl *impl : impls) {
        ASSERT_EQ(decode_with(*impl, text), expected) << impl->name << " at=" << at << " byte=" << b;
      }
    }
    // Inserted rather than replaced: every later group straddles the blocks.
    for (unsigned char b : {'\0', '\n', '=', '-'}) {
      Bytes text = clean;
      text.insert(text.begin() + static_cast<long>(at), b);
      const Bytes expected = decode_openssl(text);
      for (const Base64Impl *impl : impls) {
        ASSERT_EQ(decode_with(*impl, text), expected) << impl->name << " at=" << at << " inserted=" << int{b};
      }
    }
  }
}

// Random texts mixing clean runs with skipped bytes, zero bytes and the
// occasional '=', against OpenSSL and the scalar path; the length count
// agrees with what is written.
TEST(Base64Paths, RandomLenientTexts) {
  std::mt19937 rng(3);
  const char specials[] = {'\0', ' ', '\r', '\n', '-', '_', '.', '\x80', '\xff', '='};
  const auto impls = paths();
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % (round % 10 == 0 ? 2000 : 300);
    const Bytes data = random_bytes(rng, n);
    Bytes text = encode_with(base64_scalar_impl, data);
    while (!text.empty() && text.back() == '=') text.pop_back();
    const unsigned inserts = rng() % 6;
    const unsigned last = round % 3 == 0 ? 10 : 9;  // '=' in one round of three
    for (unsigned k = 0; k < inserts; ++k) {
      const size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
      const size_t run = 1 + rng() % 3;
      text.insert(text.begin() + static_cast<long>(at), run,
                  static_cast<unsigned char>(specials[rng() % last]));
    }
    const Bytes expected = decode_openssl(text);
    ASSERT_EQ(decode_with(base64_scalar_impl, text), expected) << "round " << round;
    ASSERT_EQ(base64_decoded_length(text.data(), text.size()), expected.size());
    for (const Base64Impl *impl : impls) {
      ASSERT_EQ(decode_with(*impl, text), expected) << impl->name << " round " << round;
    }
  }
}

}  // namespace
