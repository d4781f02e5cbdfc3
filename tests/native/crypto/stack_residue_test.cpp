// What the block ciphers leave on the stack: after a call returns, nothing
// below the caller's frame may depend on the key (round keys, key schedule
// words, block states), on any path, for any text length, through every
// entry the library calls with a key or with expanded round keys.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "impls.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

// The stack below a caller's frame after an operation: painted before it,
// read back after it. The same calls (same pointers, same lengths) under
// two keys leave the same bytes wherever nothing that depends on the key
// stayed behind.
constexpr size_t kStackProbe = 4096;
constexpr size_t kMaxBlocks = 17;
unsigned char g_stack_copy[kStackProbe];
unsigned char g_key[16];
unsigned char g_text[16 * kMaxBlocks];
uint32_t g_rk[32];
AesSchedule g_aes;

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

// One entry: `prepare` (outside the probe) expands whatever round keys the
// entry takes from g_key; `run` is the call under test.
struct Entry {
  const char *name;
  const Primitive *paths;
  void (*prepare)();
  void (*run)(size_t blocks);
};

void no_preparation() {}

const Entry kEntries[] = {
    {"sm4 encrypt with key", &kSm4Paths, no_preparation,
     [](size_t n) { sm4_encrypt_with_key(g_key, g_text, g_text, n); }},
    {"sm4 expand for encryption", &kSm4Paths, no_preparation,
     [](size_t) { sm4_expand(g_key, g_rk, false); }},
    {"sm4 expand for decryption", &kSm4Paths, no_preparation,
     [](size_t) { sm4_expand(g_key, g_rk, true); }},
    {"sm4 crypt with expanded keys (decryption)", &kSm4Paths,
     [] { sm4_expand(g_key, g_rk, true); },
     [](size_t n) { sm4_crypt(g_rk, g_text, g_text, n); }},
    {"sm4 crypt through the implementation (encryption)", &kSm4Paths,
     [] { sm4_expand(g_key, g_rk, false); },
     [](size_t n) { sm4_impl()->crypt(g_rk, g_text, g_text, n); }},
    {"aes expand for decryption", &kAesPaths, no_preparation,
     [](size_t) { aes128_expand(g_key, &g_aes, true); }},
    {"aes encrypt", &kAesPaths, [] { aes128_expand(g_key, &g_aes, false); },
     [](size_t n) { aes128_encrypt(&g_aes, g_text, g_text, n); }},
    {"aes decrypt", &kAesPaths, [] { aes128_expand(g_key, &g_aes, true); },
     [](size_t n) { aes128_decrypt(&g_aes, g_text, g_text, n); }},
};

[[gnu::noinline]] Bytes stack_after(const Entry &e, const unsigned char key[16], size_t blocks) {
  std::memcpy(g_key, key, 16);
  std::memset(g_text, 0, sizeof g_text);
  e.prepare();
  paint_stack();
  e.run(blocks);
  read_stack();
  return Bytes(g_stack_copy, g_stack_copy + kStackProbe);
}

TEST(BlockCiphers, LeaveNothingKeyDependentOnTheStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer moves locals off the stack";
#endif
  const unsigned char key_a[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                   0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  const unsigned char key_b[16] = {0x5a, 0x17, 0xc3, 0x90, 0x2e, 0x44, 0xf1, 0x08,
                                   0x6b, 0xd9, 0x31, 0x7c, 0xa2, 0x55, 0x0f, 0xe6};
  // Each path's short forms, its groups of four and eight, and the
  // remainders after them.
  const size_t kBlockCounts[] = {1, 2, 3, 4, 8, 9, 16, kMaxBlocks};
  for (const Entry &e : kEntries) {
    SCOPED_TRACE(e.name);
    for_each_path(*e.paths, [&] {
      for (size_t blocks : kBlockCounts) {
        SCOPED_TRACE(blocks);
        const Bytes a = stack_after(e, key_a, blocks);
        const Bytes b = stack_after(e, key_b, blocks);
        const Bytes again = stack_after(e, key_a, blocks);
        // Bytes that one key leaves the same each time and the other key
        // changes; a byte that changes under one key (a heap address) is
        // no key's.
        size_t key_dependent = 0;
        for (size_t i = 0; i < kStackProbe; ++i) key_dependent += a[i] == again[i] && a[i] != b[i];
        EXPECT_EQ(key_dependent, 0u);
      }
    });
  }
}

}  // namespace
