// Digests in steps: every way of cutting a message gives OpenSSL's one-shot
// digest, on every compression path, and the context refuses misuse.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "impls.h"
#include "vornaltcore/crypto.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Algorithm {
  uint32_t id;
  const EVP_MD *(*md)();
  const Primitive *paths;
};
const Algorithm kAlgorithms[] = {{VN_DIGEST_SM3, EVP_sm3, &kSm3Paths},
                                 {VN_DIGEST_SHA256, EVP_sha256, &kSha256Paths}};

Bytes oracle(const EVP_MD *md, const unsigned char *data, size_t len) {
  Bytes out(32);
  unsigned int n = 0;
  EVP_Digest(data, len, out.data(), &n, md, nullptr);
  return out;
}

// The digest of data fed as the pieces that end at each of `cuts`.
Bytes stepped(uint32_t algorithm, const Bytes &data, const std::vector<size_t> &cuts) {
  vn_sdkcore_digest_context ctx;
  EXPECT_EQ(vn_sdkcore_digest_init(&ctx, algorithm), VN_CODEC_OK);
  size_t from = 0;
  for (size_t cut : cuts) {
    EXPECT_EQ(vn_sdkcore_digest_update(&ctx, data.data() + from, cut - from), VN_CODEC_OK);
    from = cut;
  }
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, data.data() + from, data.size() - from), VN_CODEC_OK);
  Bytes out(40, 0xAA);
  uint32_t len = static_cast<uint32_t>(out.size());
  EXPECT_EQ(vn_sdkcore_digest_final(&ctx, out.data(), &len), VN_CODEC_OK);
  EXPECT_EQ(len, 32u);
  EXPECT_EQ(Bytes(out.begin() + 32, out.end()), Bytes(8, 0));  // cleared over the capacity
  out.resize(len);
  return out;
}

TEST(DigestStream, EverySplitEqualsTheOneShotDigest) {
  std::mt19937 rng(7);
  Bytes data(200);
  for (auto &b : data) b = static_cast<unsigned char>(rng());
  for (const Algorithm &alg : kAlgorithms) {
    for_each_path(*alg.paths, [&] {
      // Lengths around the padding edges (55/56, 63/64, 119/120), each cut
      // into two pieces at every point and into three at a stride.
      for (size_t len : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 200u}) {
        const Bytes msg(data.begin(), data.begin() + len);
        const Bytes want = oracle(alg.md(), msg.data(), msg.size());
        for (size_t i = 0; i <= len; ++i) {
          ASSERT_EQ(stepped(alg.id, msg, {i}), want) << len << " cut at " << i;
          for (size_t j = i; j <= len; j += 13) {
            ASSERT_EQ(stepped(alg.id, msg, {i, j}), want) << len << " cut at " << i << ", " << j;
          }
        }
      }
    });
  }
}

TEST(DigestStream, ByteByByteOverManyBlocks) {
  Bytes data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
  std::vector<size_t> cuts(data.size());
  for (size_t i = 0; i < cuts.size(); ++i) cuts[i] = i;
  for (const Algorithm &alg : kAlgorithms) {
    EXPECT_EQ(stepped(alg.id, data, cuts), oracle(alg.md(), data.data(), data.size()));
  }
}

TEST(DigestStream, MisuseIsRefused) {
  vn_sdkcore_digest_context ctx{};
  unsigned char out[32];
  uint32_t len = sizeof out;
  // Never initialised, or an algorithm that does not exist.
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, out, 1), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_final(&ctx, out, &len), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_init(&ctx, 2), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_init(nullptr, VN_DIGEST_SM3), VN_CODEC_BAD_ARGUMENT);

  ASSERT_EQ(vn_sdkcore_digest_init(&ctx, VN_DIGEST_SHA256), VN_CODEC_OK);
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, nullptr, 1), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, nullptr, 0), VN_CODEC_OK);
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, reinterpret_cast<const unsigned char *>("abc"), 3),
            VN_CODEC_OK);
  // Too small: refused, and the context still finishes the same message.
  uint32_t small = 31;
  EXPECT_EQ(vn_sdkcore_digest_final(&ctx, out, &small), VN_CODEC_TOO_SMALL);
  EXPECT_EQ(small, 31u);
  EXPECT_EQ(vn_sdkcore_digest_final(&ctx, out, nullptr), VN_CODEC_BAD_ARGUMENT);
  ASSERT_EQ(vn_sdkcore_digest_final(&ctx, out, &len), VN_CODEC_OK);
  EXPECT_EQ(Bytes(out, out + 32), oracle(EVP_sha256(), reinterpret_cast<const unsigned char *>("abc"), 3));
  // Closed by final until initialised again.
  EXPECT_EQ(vn_sdkcore_digest_update(&ctx, out, 1), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_final(&ctx, out, &len), VN_CODEC_BAD_ARGUMENT);
  EXPECT_EQ(vn_sdkcore_digest_init(&ctx, VN_DIGEST_SM3), VN_CODEC_OK);
}

}  // namespace
