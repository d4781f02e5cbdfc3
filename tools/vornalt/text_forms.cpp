#include "text_forms.h"

#include <array>
#include <cstdint>

namespace vn::vornalt {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// id-ecPublicKey (1.2.840.10045.2.1) and the SM2 curve (1.2.156.10197.1.301).
const Bytes kOidEcPublicKey = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
const Bytes kOidSm2 = {0x06, 0x08, 0x2a, 0x81, 0x1c, 0xcf, 0x55, 0x01, 0x82, 0x2d};

enum Tag : unsigned char {
  kInteger = 0x02,
  kBitString = 0x03,
  kOctetString = 0x04,
  kOid = 0x06,
  kSequence = 0x30,
};

void put_length(Bytes &out, size_t len) {
  if (len < 0x80) {
    out.push_back(static_cast<unsigned char>(len));
    return;
  }
  unsigned char buf[8];
  int n = 0;
  for (size_t v = len; v != 0; v >>= 8) buf[n++] = static_cast<unsigned char>(v);
  out.push_back(static_cast<unsigned char>(0x80 | n));
  while (n > 0) out.push_back(buf[--n]);
}

Bytes tlv(unsigned char tag, const Bytes &content) {
  Bytes out{tag};
  put_length(out, content.size());
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A non-negative INTEGER from a big-endian magnitude.
Bytes der_uint(const unsigned char *p, size_t n) {
  while (n > 1 && p[0] == 0) {
    ++p;
    --n;
  }
  Bytes v;
  if (p[0] & 0x80) v.push_back(0);
  v.insert(v.end(), p, p + n);
  return tlv(kInteger, v);
}

// Reader over one DER buffer: definite lengths only, every element must fit
// inside its parent.
struct Reader {
  const unsigned char *p;
  const unsigned char *end;

  bool done() const { return p == end; }

  // next reads one element with the tag `tag` and returns its content.
  std::optional<Reader> next(unsigned char tag) {
    if (end - p < 2 || p[0] != tag) return std::nullopt;
    size_t len = p[1];
    const unsigned char *q = p + 2;
    if (len & 0x80) {
      size_t n = len & 0x7f;
      if (n == 0 || n > 4 || static_cast<size_t>(end - q) < n) return std::nullopt;
      len = 0;
      for (size_t i = 0; i < n; ++i) len = (len << 8) | *q++;
      if (len < 0x80) return std::nullopt;  // not the shortest form
    }
    if (static_cast<size_t>(end - q) < len) return std::nullopt;
    Reader content{q, q + len};
    p = q + len;
    return content;
  }

  // next_uint reads a non-negative INTEGER into exactly `width` bytes.
  std::optional<Bytes> next_uint(size_t width) {
    auto c = next(kInteger);
    if (!c || c->done() || (c->p[0] & 0x80)) return std::nullopt;
    const unsigned char *q = c->p;
    size_t n = static_cast<size_t>(c->end - q);
    if (n > 1 && q[0] == 0 && !(q[1] & 0x80)) return std::nullopt;  // not minimal
    while (n > 0 && *q == 0) {
      ++q;
      --n;
    }
    if (n > width) return std::nullopt;
    Bytes out(width - n, 0);
    out.insert(out.end(), q, q + n);
    return out;
  }

  Bytes bytes() const { return Bytes(p, end); }
};

Reader reader_of(const Bytes &b) { return Reader{b.data(), b.data() + b.size()}; }

bool is_oid(std::optional<Reader> r, const Bytes &oid) {
  return r && r->bytes() == Bytes(oid.begin() + 2, oid.end());
}

}  // namespace

std::string hex_encode(const Bytes &bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool hex_decode(std::string_view text, Bytes &out) {
  if (text.size() % 2 != 0) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes result;
  result.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]);
    int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    result.push_back(static_cast<unsigned char>(hi << 4 | lo));
  }
  out = std::move(result);
  return true;
}

std::string base64_encode(const Bytes &bytes) {
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t{bytes[i]} << 16 | (rest > 1 ? uint32_t{bytes[i + 1]} << 8 : 0);
    out += kB64[v >> 18];
    out += kB64[(v >> 12) & 63];
    out += rest > 1 ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool base64_decode(std::string_view text, Bytes &out) {
  Bytes result;
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  size_t chars = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    if (c == '=') {
      ++pad;
      ++chars;
      continue;
    }
    const char *hit = c == 0 ? nullptr : std::char_traits<char>::find(kB64, 64, c);
    if (hit == nullptr || pad > 0) return false;
    acc = acc << 6 | static_cast<uint32_t>(hit - kB64);
    bits += 6;
    ++chars;
    if (bits >= 8) {
      bits -= 8;
      result.push_back(static_cast<unsigned char>(acc >> bits));
    }
  }
  if (chars % 4 != 0 || pad > 2) return false;
  out = std::move(result);
  return true;
}

std::string_view trim(std::string_view text) {
  auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

Bytes signature_to_der(const Bytes &rs) {
  return tlv(kSequence, concat({der_uint(rs.data(), 32), der_uint(rs.data() + 32, 32)}));
}

std::optional<Bytes> signature_from_der(const Bytes &der) {
  Reader top = reader_of(der);
  auto seq = top.next(kSequence);
  if (!seq || !top.done()) return std::nullopt;
  auto r = seq->next_uint(32);
  auto s = seq->next_uint(32);
  if (!r || !s || !seq->done()) return std::nullopt;
  return concat({*r, *s});
}

Bytes ciphertext_to_der(const Bytes &c) {
  Bytes c3(c.begin() + 64, c.begin() + 96);
  Bytes c2(c.begin() + 96, c.end());
  return tlv(kSequence, concat({der_uint(c.data(), 32), der_uint(c.data() + 32, 32),
                                tlv(kOctetString, c3), tlv(kOctetString, c2)}));
}

std::optional<Bytes> ciphertext_from_der(const Bytes &der) {
  Reader top = reader_of(der);
  auto seq = top.next(kSequence);
  if (!seq || !top.done()) return std::nullopt;
  auto x = seq->next_uint(32);
  auto y = seq->next_uint(32);
  auto c3 = seq->next(kOctetString);
  auto c2 = seq->next(kOctetString);
  if (!x || !y || !c3 || !c2 || !seq->done() || c3->end - c3->p != 32) return std::nullopt;
  return concat({*x, *y, c3->bytes(), c2->bytes()});
}

Bytes public_key_to_spki(const Bytes &xy) {
  Bytes bits{0x00, 0x04};
  bits.insert(bits.end(), xy.begin(), xy.end());
  return tlv(kSequence, concat({tlv(kSequence, concat({kOidEcPublicKey, kOidSm2})),
                                tlv(kBitString, bits)}));
}

std::optional<Bytes> public_key_from_spki(const Bytes &der) {
  Reader top = reader_of(der);
  auto seq = top.next(kSequence);
  if (!seq || !top.done()) return std::nullopt;
  auto alg = seq->next(kSequence);
  if (!alg) return std::nullopt;
  if (!is_oid(alg->next(kOid), kOidEcPublicKey) || !is_oid(alg->next(kOid), kOidSm2))
    return std::nullopt;
  auto bits = seq->next(kBitString);
  if (!bits || !seq->done()) return std::nullopt;
  Bytes b = bits->bytes();
  if (b.size() != 66 || b[0] != 0 || b[1] != 0x04) return std::nullopt;
  return Bytes(b.begin() + 2, b.end());
}

Bytes private_key_to_pkcs8(const Bytes &d) {
  // The public key is left out of the ECPrivateKey: readers derive it.
  Bytes ec = tlv(kSequence, concat({Bytes{kInteger, 1, 1}, tlv(kOctetString, d)}));
  return tlv(kSequence, concat({Bytes{kInteger, 1, 0},
                                tlv(kSequence, concat({kOidEcPublicKey, kOidSm2})),
                                tlv(kOctetString, ec)}));
}

namespace {

// SEC 1 ECPrivateKey: version 1, the 32-byte key, optional curve [0] (must
// be SM2 when present) and public key [1].
std::optional<Bytes> from_sec1(Reader r) {
  auto seq = r.next(kSequence);
  if (!seq || !r.done()) return std::nullopt;
  auto version = seq->next(kInteger);
  if (!version || version->bytes() != Bytes{1}) return std::nullopt;
  auto d = seq->next(kOctetString);
  if (!d || d->end - d->p != 32) return std::nullopt;
  if (!seq->done() && seq->p[0] == 0xa0) {
    auto params = seq->next(0xa0);
    if (!params || !is_oid(params->next(kOid), kOidSm2)) return std::nullopt;
  }
  return d->bytes();
}

}  // namespace

std::optional<Bytes> private_key_from_der(const Bytes &der) {
  Reader top = reader_of(der);
  Reader probe = top;
  auto seq = probe.next(kSequence);
  if (!seq) return std::nullopt;
  auto version = seq->next(kInteger);
  if (version && version->bytes() == Bytes{0}) {  // PKCS #8
    auto alg = seq->next(kSequence);
    if (!alg || !is_oid(alg->next(kOid), kOidEcPublicKey) || !is_oid(alg->next(kOid), kOidSm2))
      return std::nullopt;
    auto inner = seq->next(kOctetString);
    if (!inner || !probe.done()) return std::nullopt;
    return from_sec1(*inner);
  }
  return from_sec1(top);
}

std::string pem_encode(const Bytes &der, std::string_view label) {
  std::string body = base64_encode(der);
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  for (size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  out += "-----END " + std::string(label) + "-----\n";
  return out;
}

std::optional<Bytes> pem_decode(std::string_view text, std::initializer_list<std::string_view> labels) {
  for (std::string_view label : labels) {
    std::string begin = "-----BEGIN " + std::string(label) + "-----";
    std::string end = "-----END " + std::string(label) + "-----";
    size_t b = text.find(begin);
    if (b == std::string_view::npos) continue;
    size_t e = text.find(end, b);
    if (e == std::string_view::npos) return std::nullopt;
    Bytes der;
    if (!base64_decode(text.substr(b + begin.size(), e - b - begin.size()), der))
      return std::nullopt;
    return der;
  }
  return std::nullopt;
}

}  // namespace vn::vornalt
