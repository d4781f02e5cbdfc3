// Fuzzes the standard SM2 entry points with untrusted input: signing and
// verifying with a user ID (sign_id, verify_id), verifying a digest
// (verify_digest), Z (z_value), the public key of a private-key text
// (public_key_from_private) and the DER ciphertext texts (ciphertext_to_der,
// ciphertext_from_der). Besides never crashing and never writing past a
// capacity (guard bytes after it stay intact), the paths must agree with
// each other: a signature sign_id makes verifies with verify_id under the
// public key public_key_from_private gives, and with verify_digest over
// SM3(Z || message) for the Z that z_value gives; a DER text that
// ciphertext_from_der takes comes back as the same bytes through
// ciphertext_to_der.
//
// Input: a flags byte, two split bytes, then the bytes cut into three parts:
// the user ID, the message and a text (key, signature or DER ciphertext,
// raw or as the base64 of the bytes). Flags choose the signature form (also
// stray values), the component order, a valid key in place of the text,
// and a null ID (the default ID).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

using namespace vn::crypto;

namespace {

constexpr std::size_t kGuard = 16;
constexpr char kGuardByte = '\xa5';

void check(bool ok) {
  if (!ok) std::abort();
}

std::string base64(const unsigned char *data, std::size_t n) {
  uint64_t len = 0;
  unsigned char *t = base64_encode(data, n, &len);
  check(t != nullptr);
  std::string s(reinterpret_cast<char *>(t), len);
  std::free(t);
  return s;
}

std::vector<unsigned char> unbase64(const std::string &text) {
  uint64_t n = 0;
  unsigned char *b =
      base64_decode(reinterpret_cast<const unsigned char *>(text.data()), text.size(), &n);
  check(b != nullptr);
  std::vector<unsigned char> v(b, b + n);
  std::free(b);
  return v;
}

// An output area of `capacity` bytes followed by guard bytes.
struct Out {
  std::string buf;
  uint32_t len;
  explicit Out(uint32_t capacity) : buf(capacity + kGuard, '\0'), len(capacity) {
    std::memset(buf.data() + capacity, kGuardByte, kGuard);
  }
  std::string text() const { return buf.substr(0, len); }
  void check_guard(uint32_t capacity) const {
    for (std::size_t i = 0; i < kGuard; ++i) check(buf[capacity + i] == kGuardByte);
  }
};

std::string private_key_of_seed() {
  const unsigned char seed[] = "fuzz standard seed";
  Out out(64);
  check(vn_sdkcore_sm2_private_key(seed, sizeof seed - 1, out.buf.data(), &out.len) == 0);
  return out.text();
}

bool id_status(int32_t rc) { return rc == 0 || rc == -1 || rc == VN_SM2_ERR_ID_TOO_LONG; }

void exercise(const std::string &id, bool default_id, const std::string &msg,
              const std::string &text, const std::string &private_key, uint32_t form,
              uint32_t order) {
  const auto *id_p = default_id ? nullptr : reinterpret_cast<const unsigned char *>(id.data());
  const auto id_len = default_id ? 0u : static_cast<uint32_t>(id.size());
  const auto *m = reinterpret_cast<const unsigned char *>(msg.data());
  const auto m_len = static_cast<uint32_t>(msg.size());

  // The public key of the private-key text.
  Out pub(88);
  const int32_t pub_rc = vn_sdkcore_sm2_public_key_from_private(
      private_key.data(), static_cast<uint32_t>(private_key.size()), pub.buf.data(), &pub.len);
  pub.check_guard(88);
  check(pub_rc == 0 || pub_rc == -1);
  if (pub_rc == 0) check(pub.len == 88);

  // Signing with the ID, then every way of verifying it.
  Out sig(96);
  const int32_t sign_rc =
      vn_sdkcore_sm2_sign_id(m, m_len, id_p, id_len, private_key.data(),
                             static_cast<uint32_t>(private_key.size()), sig.buf.data(), &sig.len, form);
  sig.check_guard(96);
  check(id_status(sign_rc));
  if (sign_rc == 0) {
    check(pub_rc == 0 && form <= 1);
    const std::string key = pub.text(), s = sig.text();
    check(vn_sdkcore_sm2_verify_id(m, m_len, id_p, id_len, key.data(), 88, s.data(),
                                   static_cast<uint32_t>(s.size()), form) == 0);
    Out z(32);
    check(vn_sdkcore_sm2_z_value(id_p, id_len, key.data(), 88,
                                 reinterpret_cast<unsigned char *>(z.buf.data()), &z.len) == 0);
    z.check_guard(32);
    vn_sdkcore_digest_context ctx;
    check(vn_sdkcore_digest_init(&ctx, VN_DIGEST_SM3) == VN_CODEC_OK);
    vn_sdkcore_digest_update(&ctx, reinterpret_cast<const unsigned char *>(z.buf.data()), 32);
    vn_sdkcore_digest_update(&ctx, m, m_len);
    unsigned char e[32];
    uint32_t e_len = sizeof e;
    vn_sdkcore_digest_final(&ctx, e, &e_len);
    check(vn_sdkcore_sm2_verify_digest(e, 32, key.data(), 88, s.data(),
                                       static_cast<uint32_t>(s.size()), form) == 0);
  }

  // The text as a public key and as a signature, against the message.
  const std::string &key = pub_rc == 0 ? pub.text() : text;
  check(id_status(vn_sdkcore_sm2_verify_id(m, m_len, id_p, id_len, key.data(),
                                           static_cast<uint32_t>(key.size()), text.data(),
                                           static_cast<uint32_t>(text.size()), form)));
  const int32_t digest_rc = vn_sdkcore_sm2_verify_digest(
      m, m_len, key.data(), static_cast<uint32_t>(key.size()), text.data(),
      static_cast<uint32_t>(text.size()), form);
  check(digest_rc == 0 || digest_rc == -1);
  if (m_len != 32) check(digest_rc == -1);
  Out z(id_len % 40);
  const uint32_t z_cap = z.len;
  const int32_t z_rc = vn_sdkcore_sm2_z_value(id_p, id_len, text.data(),
                                              static_cast<uint32_t>(text.size()),
                                              reinterpret_cast<unsigned char *>(z.buf.data()), &z.len);
  z.check_guard(z_cap);
  check(id_status(z_rc) || z_rc == -2);
  if (z_rc == 0) check(z_cap >= 32 && z.len == 32);

  // The text as a DER ciphertext text, and back.
  const uint32_t cap = static_cast<uint32_t>(text.size()) + 8;
  Out ct(cap);
  const int32_t from_rc = vn_sdkcore_sm2_ciphertext_from_der(
      text.data(), static_cast<uint32_t>(text.size()), ct.buf.data(), &ct.len, order);
  ct.check_guard(cap);
  check(from_rc == 0 || from_rc == -1 || from_rc == -2);
  if (from_rc == 0) {
    const std::string c = ct.text();
    Out der(cap + 16);
    check(vn_sdkcore_sm2_ciphertext_to_der(c.data(), static_cast<uint32_t>(c.size()),
                                           der.buf.data(), &der.len, order) == 0);
    der.check_guard(cap + 16);
    check(unbase64(der.text()) == unbase64(text));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 3 || size > (1u << 14)) return 0;
  static const std::string valid_private = private_key_of_seed();
  const uint8_t flags = data[0];
  const uint8_t *rest = data + 3;
  const std::size_t n = size - 3;
  const std::size_t cut1 = n ? data[1] % (n + 1) : 0;
  const std::size_t cut2 = cut1 + (n - cut1 ? data[2] % (n - cut1 + 1) : 0);
  const std::string id(reinterpret_cast<const char *>(rest), cut1);
  const std::string msg(reinterpret_cast<const char *>(rest + cut1), cut2 - cut1);
  std::string text(reinterpret_cast<const char *>(rest + cut2), n - cut2);
  if (flags & 0x01) text = base64(rest + cut2, n - cut2);
  const std::string &private_key = (flags & 0x02) ? valid_private : text;
  const bool default_id = flags & 0x04;
  const uint32_t order = (flags >> 3) & 1;
  // Mostly the two forms, sometimes a stray one.
  const uint32_t form = (flags >> 4) < 14 ? (flags >> 4) & 1 : flags >> 4;
  exercise(id, default_id, msg, text, private_key, form, order);
  return 0;
}
