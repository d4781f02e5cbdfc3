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

// The stack below a caller's frame after an operation: painted before it,
// read back after it. The same calls (same pointers, same lengths) under
// two keys leave the same bytes wherever nothing that depends on the key
// stayed behind.
constexpr size_t kStackProbe = 4096;
unsigned char g_stack_copy[kStackProbe];
unsigned char g_key[16];
unsigned char g_text[32];

[[gnu::noinline]] void paint_stack() {
  unsigned char area[kStackProbe];
  std::memset(area, 0xa5, sizeof area);
  __asm__ __volatile__("" : : "r"(area) : "memory");
}

[[gnu::noinline]] void read_stack() {
  unsigned char area[kStackProbe];
  unsigned char *p = area;
  // What the earlier frames left there, not anything this function wrote.
  __asm__ __volatile__("" : "+r"(p) : : "memory");
  std::memcpy(g_stack_copy, p, kStackProbe);
}

// The one- and two-block texts of the paths that clear their frames,
// under the key in g_key.
[[gnu::noinline]] Bytes stack_after_short_text(size_t blocks) {
  std::memset(g_text, 0, sizeof g_text);
  paint_stack();
  sm4_encrypt_with_key(g_key, g_text, g_text, blocks);
  read_stack();
  return Bytes(g_stack_copy, g_stack_copy + kStackProbe);
}

TEST(Sm4, ShortTextsLeaveNothingKeyDependentOnTheStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer moves locals off the stack";
#endif
  const unsigned char key_a[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                   0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  const unsigned char key_b[16] = {0x5a, 0x17, 0xc3, 0x90, 0x2e, 0x44, 0xf1, 0x08,
                                   0x6b, 0xd9, 0x31, 0x7c, 0xa2, 0x55, 0x0f, 0xe6};
  for (const auto &name : path_names(kSm4Paths)) {
    if (name.rfind("x86-gfni", 0) != 0 && name != "armv8-sm4") continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(sm4_dispatch.use(name.c_str()));
    for (size_t blocks : {1, 2}) {
      SCOPED_TRACE(blocks);
      std::memcpy(g_key, key_a, 16);
      const Bytes a = stack_after_short_text(blocks);
      std::memcpy(g_key, key_b, 16);
      const Bytes b = stack_after_short_text(blocks);
      std::memcpy(g_key, key_a, 16);
      const Bytes again = stack_after_short_text(blocks);
      // Bytes that one key leaves the same each time and the other key
      // changes; a byte that changes under one key (a heap address) is no
      // key's.
      size_t key_dependent = 0;
      for (size_t i = 0; i < kStackProbe; ++i) key_dependent += a[i] == again[i] && a[i] != b[i];
      EXPECT_EQ(key_dependent, 0u);
    }
  }
  sm4_dispatch.use(path_names(kSm4Paths).front().c_str());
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
