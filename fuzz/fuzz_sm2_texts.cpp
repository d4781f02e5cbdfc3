// Fuzzes the SM2 text entry points with untrusted texts: arbitrary bytes as
// ciphertext, key, signature and hash texts to vn_sdkcore_sm2_decrypt (both
// component orders and stray order values) and vn_sdkcore_sm2_verify (the
// texts in both roles). Besides never crashing, every call must keep to its
// capacity (guard bytes after it stay intact) and to its status contract:
// -2 leaves the output and its length untouched, -1 leaves no message bytes
// (only zeros, or nothing touched when refused up front), 0 reports a length
// within the capacity.
//
// Input: a flags byte, two capacity bytes, two split bytes, then the bytes
// cut into three parts. Flags choose whether parts go in as raw text or as
// the base64 text of the bytes, and whether valid key texts or a valid
// ciphertext (overlaid with part bytes) replace parts, so the fuzzer reaches
// the curve and hash checks as well as the text parsing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "vornaltcore/sm2.h"

using namespace vn::crypto;

namespace {

constexpr std::size_t kGuard = 32;
constexpr unsigned char kGuardByte = 0xa5;
constexpr unsigned char kFillByte = 0x5a;

struct Fixture {
  std::string private_key, public_key;
  std::vector<unsigned char> ciphertext;  // C1 || C3 || C2 bytes
  std::string signature, hash;

  Fixture() {
    const unsigned char seed[] = "fuzz key seed";
    char text[128];
    uint32_t len = sizeof text;
    if (vn_sdkcore_sm2_private_key(seed, sizeof seed - 1, text, &len) != 0) std::abort();
    private_key.assign(text, len);
    len = sizeof text;
    if (vn_sdkcore_sm2_public_key(seed, sizeof seed - 1, text, &len) != 0) std::abort();
    public_key.assign(text, len);
    const unsigned char msg[] = "twenty byte message!";
    char ct[256];
    len = sizeof ct;
    if (vn_sdkcore_sm2_encrypt(msg, sizeof msg - 1, public_key.data(),
                               static_cast<uint32_t>(public_key.size()), ct, &len, 1) != 0) {
      std::abort();
    }
    ciphertext = decode(std::string(ct, len));
    char h[64], s[2048];
    uint32_t h_len = sizeof h, s_len = sizeof s;
    if (vn_sdkcore_sm2_sign(msg, sizeof msg - 1, private_key.data(),
                            static_cast<uint32_t>(private_key.size()), h, &h_len, s,
                            &s_len) != 0) {
      std::abort();
    }
    hash.assign(h, h_len);
    signature.assign(s, s_len);
  }

  static std::vector<unsigned char> decode(const std::string &text) {
    uint64_t n = 0;
    unsigned char *b = base64_decode(reinterpret_cast<const unsigned char *>(text.data()),
                                     text.size(), &n);
    if (!b) std::abort();
    std::vector<unsigned char> v(b, b + n);
    std::free(b);
    return v;
  }
};

const Fixture &fixture() {
  static const Fixture f;
  return f;
}

std::string base64(const unsigned char *data, std::size_t n) {
  uint64_t len = 0;
  unsigned char *t = base64_encode(data, n, &len);
  if (!t) std::abort();
  std::string s(reinterpret_cast<char *>(t), len);
  std::free(t);
  return s;
}

std::string as_text(const unsigned char *data, std::size_t n, bool encode) {
  return encode ? base64(data, n) : std::string(reinterpret_cast<const char *>(data), n);
}

void check(bool ok) {
  if (!ok) std::abort();
}

void decrypt_once(const std::string &ct, const std::string &key, uint32_t capacity,
                  uint32_t order) {
  std::vector<unsigned char> out(capacity + kGuard, kFillByte);
  std::memset(out.data() + capacity, kGuardByte, kGuard);
  uint32_t len = capacity;
  const int32_t status =
      vn_sdkcore_sm2_decrypt(ct.data(), static_cast<uint32_t>(ct.size()), key.data(),
                             static_cast<uint32_t>(key.size()), out.data(), &len, order);
  for (std::size_t i = 0; i < kGuard; ++i) check(out[capacity + i] == kGuardByte);
  if (status == -2) {
    check(len == capacity);
    for (uint32_t i = 0; i < capacity; ++i) check(out[i] == kFillByte);
  } else if (status == -1) {
    // Cleared, or untouched when refused before any work (empty text).
    const unsigned char first = capacity ? out[0] : 0;
    check(first == 0 || (first == kFillByte && len == capacity));
    for (uint32_t i = 0; i < capacity; ++i) check(out[i] == first);
  } else {
    check(status == 0 && len <= capacity);
  }
}

void verify_once(const std::string &hash, const std::string &key, const std::string &sig) {
  const int32_t status = vn_sdkcore_sm2_verify(
      hash.data(), static_cast<uint32_t>(hash.size()), key.data(),
      static_cast<uint32_t>(key.size()), sig.data(), static_cast<uint32_t>(sig.size()));
  check(status == 0 || status == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 5 || size > (1u << 16)) return 0;
  const Fixture &fx = fixture();
  const uint8_t flags = data[0];
  const uint32_t capacity = static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8);
  const bool encode = flags & 0x01;
  const bool valid_keys = flags & 0x02;
  const bool valid_ciphertext = flags & 0x04;
  const bool valid_signature = flags & 0x08;
  const uint32_t stray_order = flags >> 4;  // 0..15: mostly neither 0 nor 1
  const uint8_t *rest = data + 5;
  const std::size_t n = size - 5;
  const std::size_t cut1 = n ? data[3] % (n + 1) : 0;
  const std::size_t cut2 = cut1 + (n - cut1 ? data[4] % (n - cut1 + 1) : 0);
  const uint8_t *a = rest, *b = rest + cut1, *c = rest + cut2;
  const std::size_t a_len = cut1, b_len = cut2 - cut1, c_len = n - cut2;

  std::string ct = as_text(a, a_len, encode);
  if (valid_ciphertext) {
    // The valid ciphertext with part-A bytes written over it from an offset
    // taken from part C, possibly cut short or extended.
    std::vector<unsigned char> bytes = fx.ciphertext;
    const std::size_t off = c_len ? c[0] % (bytes.size() + 1) : 0;
    for (std::size_t i = 0; i < a_len; ++i) {
      if (off + i < bytes.size()) {
        bytes[off + i] ^= a[i];
      } else {
        bytes.push_back(a[i]);
      }
    }
    if (c_len > 1) bytes.resize(c[1] % (bytes.size() + 1));
    ct = base64(bytes.data(), bytes.size());
  }
  const std::string key_text = as_text(b, b_len, encode);
  const std::string sig_text = as_text(c, c_len, encode);
  const std::string &private_key = valid_keys ? fx.private_key : key_text;
  const std::string &public_key = valid_keys ? fx.public_key : key_text;

  decrypt_once(ct, private_key, capacity, 0);
  decrypt_once(ct, private_key, capacity, 1);
  if (stray_order > 1) decrypt_once(ct, private_key, capacity, stray_order);

  const std::string &sig = valid_signature ? fx.signature : sig_text;
  verify_once(ct, public_key, sig);
  verify_once(valid_signature ? fx.hash : sig_text, public_key, ct);
  return 0;
}
