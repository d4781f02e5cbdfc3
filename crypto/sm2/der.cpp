// DER forms of GM/T 0009: signatures as SEQUENCE { INTEGER r, INTEGER s },
// ciphertexts as SEQUENCE { INTEGER x, INTEGER y, OCTET STRING C3,
// OCTET STRING C2 }, and the two exports that convert ciphertext texts.
// Readers accept only DER: definite minimal lengths, minimal non-negative
// INTEGERs, nothing after the outer SEQUENCE.
#include <cstdlib>
#include <cstring>

#include "crypto/sm2/sm2_internal.h"
#include "crypto/sm2/sm2_standard.h"
#include "vornaltcore/sm2.h"

namespace vn::crypto::sm2 {

namespace {

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kSequence = 0x30;
constexpr size_t kC1 = 64;
constexpr size_t kOverhead = 96;  // C1 and C3

size_t length_size(uint64_t len) {
  size_t n = 1;
  if (len >= 0x80) {
    for (uint64_t v = len; v != 0; v >>= 8) ++n;
  }
  return n;
}

unsigned char *put_header(unsigned char *out, unsigned char tag, uint64_t len) {
  *out++ = tag;
  if (len < 0x80) {
    *out++ = static_cast<unsigned char>(len);
    return out;
  }
  const size_t n = length_size(len) - 1;
  *out++ = static_cast<unsigned char>(0x80 | n);
  for (size_t i = n; i > 0; --i) *out++ = static_cast<unsigned char>(len >> (8 * (i - 1)));
  return out;
}

// A 32-byte magnitude as the content of a minimal non-negative INTEGER.
struct IntegerContent {
  const unsigned char *bytes;
  size_t len;
  bool pad;  // a 00 byte in front keeps the high bit from reading as a sign
  size_t size() const { return len + (pad ? 1 : 0); }
};

IntegerContent integer_content(const unsigned char v[32]) {
  size_t skip = 0;
  while (skip < 31 && v[skip] == 0) ++skip;
  return {v + skip, 32 - skip, (v[skip] & 0x80) != 0};
}

unsigned char *put_integer(unsigned char *out, const IntegerContent &c) {
  out = put_header(out, kInteger, c.size());
  if (c.pad) *out++ = 0;
  std::memcpy(out, c.bytes, c.len);
  return out + c.len;
}

// One pass over a DER buffer.
struct Reader {
  const unsigned char *p;
  const unsigned char *end;

  // Reads one element of tag `tag`; its content becomes *content.
  bool next(unsigned char tag, Reader *content) {
    if (end - p < 2 || p[0] != tag) return false;
    const unsigned char *q = p + 2;
    uint64_t len = p[1];
    if (len & 0x80) {
      const size_t n = len & 0x7f;
      if (n == 0 || n > 4 || static_cast<size_t>(end - q) < n || q[0] == 0) return false;
      len = 0;
      for (size_t i = 0; i < n; ++i) len = (len << 8) | *q++;
      if (len < 0x80) return false;  // the short form was required
    }
    if (static_cast<uint64_t>(end - q) < len) return false;
    *content = Reader{q, q + len};
    p = q + len;
    return true;
  }

  // Reads a non-negative INTEGER below 2^256 into 32 big-endian bytes.
  bool next_uint256(unsigned char out[32]) {
    Reader c{};
    if (!next(kInteger, &c) || c.p == c.end || (c.p[0] & 0x80) != 0) return false;
    size_t n = static_cast<size_t>(c.end - c.p);
    if (n > 1 && c.p[0] == 0 && (c.p[1] & 0x80) == 0) return false;  // not minimal
    if (n > 1 && c.p[0] == 0) {
      ++c.p;
      --n;
    }
    if (n > 32) return false;
    std::memset(out, 0, 32 - n);
    std::memcpy(out + 32 - n, c.p, n);
    return true;
  }

  size_t size() const { return static_cast<size_t>(end - p); }
  bool done() const { return p == end; }
};

// Bytes of a base64 text written through deliver_base64.
struct Owned {
  unsigned char *data;
  explicit Owned(size_t n) : data(static_cast<unsigned char *>(std::calloc(n ? n : 1, 1))) {}
  ~Owned() { std::free(data); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;
};

// C1 || C2 || C3 <-> C1 || C3 || C2 in place (order 1 is the DER order).
void c2c3_to_c3c2(unsigned char *c, size_t len) {
  const size_t n = len - kOverhead;
  unsigned char c3[32];
  std::memcpy(c3, c + kC1 + n, 32);
  std::memmove(c + kOverhead, c + kC1, n);
  std::memcpy(c + kC1, c3, 32);
}

void c3c2_to_c2c3(unsigned char *c, size_t len) {
  const size_t n = len - kOverhead;
  unsigned char c3[32];
  std::memcpy(c3, c + kC1, 32);
  std::memmove(c + kC1, c + kOverhead, n);
  std::memcpy(c + kC1 + n, c3, 32);
}

}  // namespace

size_t der_signature_encode(const unsigned char rs[64], unsigned char out[kDerSignatureMax]) {
  const IntegerContent r = integer_content(rs), s = integer_content(rs + 32);
  const size_t body = 2 + r.size() + 2 + s.size();
  unsigned char *p = put_header(out, kSequence, body);
  p = put_integer(p, r);
  p = put_integer(p, s);
  return static_cast<size_t>(p - out);
}

bool der_signature_decode(const unsigned char *der, size_t der_len, unsigned char rs[64]) {
  Reader top{der, der + der_len}, seq{};
  if (!top.next(kSequence, &seq) || !top.done()) return false;
  return seq.next_uint256(rs) && seq.next_uint256(rs + 32) && seq.done();
}

uint64_t der_ciphertext_length(uint64_t c2_len) {
  // Both INTEGERs at their longest, 33 bytes of content.
  const uint64_t body = 2 * 35 + 34 + 1 + length_size(c2_len) + c2_len;
  return 1 + length_size(body) + body;
}

size_t der_ciphertext_encode(const unsigned char *c, size_t c_len, unsigned char *out) {
  const IntegerContent x = integer_content(c), y = integer_content(c + 32);
  const uint64_t c2_len = c_len - kOverhead;
  const uint64_t body = 2 + x.size() + 2 + y.size() + 34 + 1 + length_size(c2_len) + c2_len;
  unsigned char *p = put_header(out, kSequence, body);
  p = put_integer(p, x);
  p = put_integer(p, y);
  p = put_header(p, kOctetString, 32);
  std::memcpy(p, c + kC1, 32);
  p = put_header(p + 32, kOctetString, c2_len);
  std::memcpy(p, c + kOverhead, static_cast<size_t>(c2_len));
  return static_cast<size_t>(p - out) + static_cast<size_t>(c2_len);
}

bool der_ciphertext_decode(const unsigned char *der, size_t der_len, unsigned char *out,
                           size_t *out_len) {
  Reader top{der, der + der_len}, seq{}, c3{}, c2{};
  if (!top.next(kSequence, &seq) || !top.done()) return false;
  if (!seq.next_uint256(out) || !seq.next_uint256(out + 32)) return false;
  if (!seq.next(kOctetString, &c3) || c3.size() != 32) return false;
  if (!seq.next(kOctetString, &c2) || !seq.done()) return false;
  std::memcpy(out + kC1, c3.p, 32);
  std::memcpy(out + kOverhead, c2.p, c2.size());
  *out_len = kOverhead + c2.size();
  return true;
}

}  // namespace vn::crypto::sm2

using namespace vn::crypto;
using namespace vn::crypto::sm2;

extern "C" {

int32_t vn_sdkcore_sm2_ciphertext_to_der(const char *ciphertext,
                                         uint32_t ciphertext_len, char *out,
                                         uint32_t *out_len, uint32_t order) {
  if (!out || !out_len) return -1;
  std::memset(out, 0, *out_len);
  DecodedText ct(ciphertext, ciphertext_len, TextKind::public_value);
  if (!ct.ok() || ct.len < kOverhead) return -1;
  if (order != 1) c2c3_to_c3c2(ct.data, ct.len);
  const uint64_t der_len = der_ciphertext_length(ct.len - kOverhead);
  Owned der(der_len);
  if (!der.data) return -1;
  const size_t written = der_ciphertext_encode(ct.data, ct.len, der.data);
  return deliver_base64(out, out_len, der.data, written);
}

int32_t vn_sdkcore_sm2_ciphertext_from_der(const char *der, uint32_t der_len,
                                           char *out, uint32_t *out_len,
                                           uint32_t order) {
  if (!out || !out_len) return -1;
  std::memset(out, 0, *out_len);
  DecodedText bytes(der, der_len, TextKind::public_value);
  if (!bytes.ok()) return -1;
  Owned raw(bytes.len + kC1);
  size_t raw_len = 0;
  if (!raw.data || !der_ciphertext_decode(bytes.data, bytes.len, raw.data, &raw_len)) return -1;
  if (order != 1) c3c2_to_c2c3(raw.data, raw_len);
  return deliver_base64(out, out_len, raw.data, raw_len);
}

}  // extern "C"
