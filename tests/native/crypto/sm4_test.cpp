// SM4 on every path against OpenSSL, with random keys and blocks that all
// differ, so that a path mixing up the blocks that share its vectors, or
// mishandling a partial group, cannot pass on repeated input.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/testing/cipher_runs_for_testing.h"
#include "impls.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes openssl_sm4(const EVP_CIPHER *cipher, const Bytes &key, const Bytes &iv, const Bytes &in,
                  bool encrypt) {
  Bytes out(in.size() + 16);
  int len = 0;
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                              encrypt ? 1 : 0),
            1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size())), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(len));
  return out;
}

Bytes random_bytes(std::mt19937 &rng, size_t n) {
  Bytes b(n);
  for (auto &x : b) x = static_cast<unsigned char>(rng());
  return b;
}

TEST(Sm4, RandomRunsMatchOpenSsl) {
  std::mt19937 rng(4);
  struct Case {
    Bytes key, iv, plain, ecb, cbc;
  };
  // One to twenty blocks: single and paired blocks, partial and whole
  // groups of four and eight, and runs of several groups.
  std::vector<Case> cases;
  for (size_t blocks = 1; blocks <= 20; ++blocks) {
    Case c{random_bytes(rng, 16), random_bytes(rng, 16), random_bytes(rng, 16 * blocks), {}, {}};
    c.ecb = openssl_sm4(EVP_sm4_ecb(), c.key, {}, c.plain, true);
    c.cbc = openssl_sm4(EVP_sm4_cbc(), c.key, c.iv, c.plain, true);
    cases.push_back(std::move(c));
  }
  for_each_path(kSm4Paths, [&] {
    for (const auto &c : cases) {
      const size_t blocks = c.plain.size() / 16;
      const int len = static_cast<int>(c.plain.size());
      SCOPED_TRACE(blocks);
      Bytes out(c.plain.size()), back(c.plain.size());
      sm4_encrypt_blocks_for_testing(c.key.data(), c.plain.data(), out.data(), len);
      EXPECT_EQ(out, c.ecb);
      sm4_decrypt_blocks_for_testing(c.key.data(), out.data(), back.data(), len);
      EXPECT_EQ(back, c.plain);
      // In place, through the short-text entry and the expanded schedule.
      Bytes inplace = c.plain;
      sm4_encrypt_with_key(c.key.data(), inplace.data(), inplace.data(), blocks);
      EXPECT_EQ(inplace, c.ecb);
      uint32_t rk[32];
      sm4_expand(c.key.data(), rk, true);
      sm4_crypt(rk, inplace.data(), inplace.data(), blocks);
      EXPECT_EQ(inplace, c.plain);
      sm4_cbc_encrypt_blocks_for_testing(c.key.data(), c.iv.data(), c.plain.data(), out.data(), len);
      EXPECT_EQ(out, c.cbc);
      sm4_cbc_decrypt_blocks_for_testing(c.key.data(), c.iv.data(), out.data(), back.data(), len);
      EXPECT_EQ(back, c.plain);
    }
  });
}

// No blocks touch no memory: input and output at the start of an
// inaccessible page, where a single byte read or written faults.
TEST(Sm4, NoBlocksTouchNoMemory) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *area = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(area, MAP_FAILED);
  auto *guard = static_cast<unsigned char *>(area) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  const unsigned char key[16] = {1, 2, 3};
  uint32_t rk[32];
  sm4_expand(key, rk, false);
  for_each_path(kSm4Paths, [&] {
    sm4_encrypt_with_key(key, guard, guard, 0);
    sm4_crypt(rk, guard, guard, 0);
  });
  munmap(area, 2 * page);
}

}  // namespace
