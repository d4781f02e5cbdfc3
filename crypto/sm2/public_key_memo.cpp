// The public keys of the last few private keys that signed with a user ID.
// Such a signature needs the signer's public key for Z, and the private-key
// text is all the caller gives: deriving it costs a whole k*G, as much as
// the signature itself, on every call. An app that signs with one key pays
// it once.
//
// An entry holds the public key and a tag of its private key,
// SM3(salt || d) under a salt drawn once per process: neither the tag nor
// the memo as a whole gives d or lets anyone test a guess at d without the
// salt. Whether a key hits is public (it changes the time a signature
// takes), as is which key signed; nothing about the key's value is.
#include <mutex>

#include "crypto/declassify.h"
#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "crypto/sm3.h"

namespace vn::crypto::sm2 {

namespace {

constexpr int kEntries = 4;
// 16 bytes of salt and a 32-byte key fit one SM3 block.
constexpr uint32_t kSaltBytes = 16;

struct Entry {
  bool used = false;
  unsigned char tag[32] = {};
  unsigned char pub[64] = {};
};

struct Memo {
  std::mutex lock;
  bool salted = false;
  unsigned char salt[kSaltBytes] = {};
  Entry entries[kEntries];
  int next = 0;  // the entry a new key replaces
};

constinit Memo g_memo;

// SM3(salt || d); needs the lock (the salt).
void key_tag(const unsigned char d[32], unsigned char tag[32]) {
  Sm3Context ctx;
  sm3_init(&ctx);
  sm3_update(&ctx, g_memo.salt, kSaltBytes);
  sm3_update(&ctx, d, 32);
  sm3_finish(tag, 32, &ctx, kSaltBytes + 32);
  secure_wipe(&ctx, sizeof ctx);
  ct_declassify(tag, 32);  // the tag stands for the key, not its value
}

bool derive(const unsigned char d[32], unsigned char pub[64]) {
  uint32_t pub_len = 0;
  return sm2_public_from_private(d, 32, pub, &pub_len) == 0;
}

}  // namespace

bool remembered_public_key(const unsigned char d[32], unsigned char pub[64]) {
  unsigned char tag[32];
  {
    std::lock_guard<std::mutex> hold(g_memo.lock);
    if (!g_memo.salted) {
      if (!random_bytes(g_memo.salt, kSaltBytes)) return derive(d, pub);
      g_memo.salted = true;
    }
    key_tag(d, tag);
    for (const Entry &e : g_memo.entries) {
      if (e.used && std::memcmp(e.tag, tag, sizeof tag) == 0) {
        std::memcpy(pub, e.pub, 64);
        return true;
      }
    }
  }
  // Derived outside the lock: other threads' keys need not wait for it.
  if (!derive(d, pub)) return false;
  std::lock_guard<std::mutex> hold(g_memo.lock);
  Entry &slot = g_memo.entries[g_memo.next];
  slot.used = true;
  std::memcpy(slot.tag, tag, sizeof tag);
  std::memcpy(slot.pub, pub, 64);
  g_memo.next = (g_memo.next + 1) % kEntries;
  return true;
}

}  // namespace vn::crypto::sm2
