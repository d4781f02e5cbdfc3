// The digest exports and the SM3 steps, against OpenSSL for random data.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/sm3.h"
#include "impls.h"
#include "vornaltcore/crypto.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

// Reference digest from OpenSSL's one-shot EVP_Digest, hex-encoded into the same 64-character form
// the exports return; SHA-256 and SM3 both give 32 bytes, so the fixed buffers fit either.
std::string oracle_hex(const EVP_MD *md, const Bytes &data) {
  unsigned char digest[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), digest, &len, md, nullptr);
  char hex[64];
  hex_encode(digest, 32, hex);
  return std::string(hex, 64);
}

// Calls an export with an 80-byte buffer: cap goes in as the capacity and comes back as the count
// written, which must be 64 hex characters, so the string is built from exactly cap bytes.
std::string export_hex(int32_t (*fn)(const unsigned char *, uint32_t, unsigned char *, uint32_t *),
                       const Bytes &data) {
  unsigned char out[80];
  uint32_t cap = sizeof out;
  EXPECT_EQ(fn(data.data(), static_cast<uint32_t>(data.size()), out, &cap), 0);
  EXPECT_EQ(cap, 64u);
  return std::string(reinterpret_cast<char *>(out), cap);
}

TEST(Digest, ExportsMatchOpenSslAroundBlockEdges) {
  // Sizes around the 64-byte block: a tail of 55 bytes still fits the padding byte and the 8-byte
  // length in one block, 56 needs an extra block; 1000 and 4099 span many blocks.
  const std::vector<size_t> sizes = {0, 1, 3, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4099};
  std::mt19937 rng(99);
  std::vector<Bytes> inputs;
  for (size_t n : sizes) {
    Bytes data(n);
    for (auto &b : data) b = static_cast<unsigned char>(rng());
    inputs.push_back(std::move(data));
  }
  // The inputs are built once above, so every path hashes the very same bytes.
  for_each_path(kSha256Paths, [&] {
    for (const auto &data : inputs) {
      SCOPED_TRACE(data.size());
      EXPECT_EQ(export_hex(vn_sdkcore_message_digest_sha256, data), oracle_hex(EVP_sha256(), data));
    }
  });
  for_each_path(kSm3Paths, [&] {
    for (const auto &data : inputs) {
      SCOPED_TRACE(data.size());
      EXPECT_EQ(export_hex(vn_sdkcore_message_digest, data), oracle_hex(EVP_sm3(), data));
    }
  });
}

// A capacity of exactly 64 is refused and leaves cap and the buffer untouched; 65 is accepted, so
// an export needs one byte past the 64 characters, which it sets to zero.
TEST(Digest, CapacityRule) {
  const Bytes abc = {'a', 'b', 'c'};
  for (auto fn : {vn_sdkcore_message_digest, vn_sdkcore_message_digest_sha256}) {
    unsigned char out[80];
    std::fill(std::begin(out), std::end(out), 0xEE);
    uint32_t cap = 64;
    EXPECT_EQ(fn(abc.data(), 3, out, &cap), VN_CODEC_TOO_SMALL);
    EXPECT_EQ(cap, 64u);
    EXPECT_EQ(out[0], 0xEE);
    cap = 65;
    EXPECT_EQ(fn(abc.data(), 3, out, &cap), 0);
    EXPECT_EQ(cap, 64u);
    EXPECT_EQ(out[64], 0);     // cleared within the capacity
    EXPECT_EQ(out[65], 0xEE);  // nothing past it
    // cap still holds 64 from the call above, yet each null pointer yields BAD_ARGUMENT rather
    // than TOO_SMALL.
    EXPECT_EQ(fn(nullptr, 3, out, &cap), VN_CODEC_BAD_ARGUMENT);
    EXPECT_EQ(fn(abc.data(), 3, nullptr, &cap), VN_CODEC_BAD_ARGUMENT);
    EXPECT_EQ(fn(abc.data(), 3, out, nullptr), VN_CODEC_BAD_ARGUMENT);
  }
  unsigned char out[65];
  uint32_t cap = sizeof out;
  // A null pointer with zero length is accepted as the empty message.
  ASSERT_EQ(vn_sdkcore_message_digest_sha256(nullptr, 0, out, &cap), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 64),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Digest, Sm3StepsInPiecesAndTruncation) {
  Bytes data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  unsigned char expected[32];
  unsigned int len = 0;
  ASSERT_EQ(EVP_Digest(data.data(), data.size(), expected, &len, EVP_sm3(), nullptr), 1);
  for_each_path(kSm3Paths, [&] {
    // Piece sizes straddle the 64-byte block; std::min trims the last piece, e.g. piece 13 feeds
    // 76 full pieces to 988 and then 12 bytes.
    for (uint32_t piece : {1u, 13u, 63u, 64u, 65u, 500u, 1000u}) {
      Sm3Context ctx;
      sm3_init(&ctx);
      for (uint32_t pos = 0; pos < 1000; pos += piece) {
        sm3_update(&ctx, data.data() + pos, std::min(piece, 1000 - pos));
      }
      unsigned char out[32];
      // The total length, 1000, is passed to sm3_finish separately from the bytes fed through
      // sm3_update.
      EXPECT_EQ(sm3_finish(out, 32, &ctx, 1000), 0);
      EXPECT_EQ(std::memcmp(out, expected, 32), 0) << piece;
    }
  });
  unsigned char part[32] = {};
  // A 20-byte output is the first 20 bytes of the full digest, and part[20] keeps its zero.
  EXPECT_EQ(sm3_digest(data.data(), 1000, part, 20), 0);
  EXPECT_EQ(std::memcmp(part, expected, 20), 0);
  EXPECT_EQ(part[20], 0);
  // Output lengths of 0 or above 32 are refused with -1.
  EXPECT_EQ(sm3_digest(data.data(), 1000, part, 0), -1);
  EXPECT_EQ(sm3_digest(data.data(), 1000, part, 33), -1);
}

}  // namespace
