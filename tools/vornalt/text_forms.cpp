#include "text_forms.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "crypto/declassify.h"
#include "crypto/encoding.h"
#include "crypto/secure_memory.h"

namespace vn::vornalt {
namespace {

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

std::optional<Bytes> hex_value(std::string_view text);

bool is_oid(std::optional<Reader> r, const Bytes &oid) {
  return r && r->bytes() == Bytes(oid.begin() + 2, oid.end());
}

}  // namespace

// Hex texts carry private and symmetric keys, so both directions work on
// each nibble and character with arithmetic alone: no table indexed and
// no branch taken by the data. The validity of a whole text is gathered as
// a mask and looked at once, at the end.
namespace {

// All ones when a > b, for values below 2^31; zero otherwise.
constexpr unsigned above(unsigned a, unsigned b) { return 0u - ((b - a) >> 31); }

// '0'-'9' for 0-9, 'a'-'f' for 10-15.
constexpr char hex_digit(unsigned nibble) {
  return static_cast<char>('0' + nibble + (above(nibble, 9) & ('a' - '0' - 10)));
}

// The value of a hex digit of either case in the low four bits, and in
// `bad` all ones when c is not one.
constexpr unsigned hex_value_of(unsigned char c, unsigned &bad) {
  const unsigned digit = c ^ 0x30u;                 // '0'-'9' to 0-9
  const unsigned letter = (c & ~0x20u) - 0x37u;     // 'A'-'F', 'a'-'f' to 10-15
  const unsigned is_digit = ~above(digit, 9);       // digit is at most 255
  const unsigned is_letter = above(letter, 9) & ~above(letter, 15);
  bad |= ~(is_digit | is_letter);
  return ((digit & is_digit) | (letter & is_letter)) & 15u;
}

}  // namespace

std::string hex_encode(const Bytes &bytes) {
  std::string out(bytes.size() * 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = hex_digit(bytes[i] >> 4);
    out[2 * i + 1] = hex_digit(bytes[i] & 15u);
  }
  return out;
}

namespace {
std::optional<Bytes> hex_value(std::string_view text) {
  Bytes out;
  if (!hex_decode(text, out)) return std::nullopt;
  return out;
}
}  // namespace

bool hex_decode(std::string_view text, Bytes &out) {
  if (text.size() % 2 != 0) return false;
  Bytes result(text.size() / 2);
  unsigned bad = 0;
  for (size_t i = 0; i < result.size(); ++i) {
    const unsigned hi = hex_value_of(static_cast<unsigned char>(text[2 * i]), bad);
    const unsigned lo = hex_value_of(static_cast<unsigned char>(text[2 * i + 1]), bad);
    result[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  // Whether the text was valid is the answer, not a secret.
  if (!crypto::ct_declassify_bool(bad == 0)) {
    crypto::secure_wipe(result.data(), result.size());
    return false;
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

std::string base64_encode_secret(const Bytes &bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  crypto::base64_encode_secret_into(bytes.data(), bytes.size(),
                                    reinterpret_cast<unsigned char *>(out.data()));
  return out;
}

// The library's decoder skips what is not in the alphabet and stops at the
// first '='; a strict text of n characters with p of padding decodes to
// exactly 3n / 4 - p bytes, so any stray character shows in the length,
// and only where the padding stands steers the code.
bool base64_decode_secret(std::string_view text, Bytes &out) {
  if (text.size() % 4 != 0) return false;
  size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const size_t want = text.size() / 4 * 3 - pad;
  Bytes result(text.size() / 4 * 3 + 1);
  const uint64_t got = crypto::base64_decode_secret_into(
      reinterpret_cast<const unsigned char *>(text.data()), text.size(), result.data());
  const bool ok = got == want;
  if (ok) out.assign(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(want));
  crypto::secure_wipe(result.data(), result.size());
  return ok;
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

// id-prime-field (1.2.840.10045.1.1).
const Bytes kOidPrimeField = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x01, 0x01};

// The SM2 curve as 32-byte big-endian values.
const Bytes &sm2_value(char which) {
  static const Bytes p = *hex_value("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFF");
  static const Bytes a = *hex_value("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00000000FFFFFFFFFFFFFFFC");
  static const Bytes b = *hex_value("28E9FA9E9D9F5E344D5A9E4BCF6509A7F39789F515AB8F92DDBCBD414D940E93");
  static const Bytes gx = *hex_value("32C4AE2C1F1981195F9904466A39C9948FE30BBFF2660BE1715A4589334C74C7");
  static const Bytes gy = *hex_value("BC3736A2F4F6779C59BDCEE36B692153D0A9877CC62A474002DF32E52139F0A0");
  static const Bytes n = *hex_value("FFFFFFFEFFFFFFFFFFFFFFFFFFFFFFFF7203DF6B21C6052B53BBF40939D54123");
  switch (which) {
    case 'p': return p;
    case 'a': return a;
    case 'b': return b;
    case 'x': return gx;
    case 'y': return gy;
    default: return n;
  }
}

// A field element or INTEGER content as 32 bytes; leading zeros dropped or
// added. Empty when the value needs more than 32 bytes.
std::optional<Bytes> as_32(Reader r) {
  while (!r.done() && r.p[0] == 0) ++r.p;
  if (r.end - r.p > 32) return std::nullopt;
  Bytes out(32 - static_cast<size_t>(r.end - r.p), 0);
  out.insert(out.end(), r.p, r.end);
  return out;
}

// Explicit ECParameters (SEC 1, C.2): version, field, curve, base point,
// order and optional cofactor. Empty when they are SM2's, else the reason.
std::string explicit_params_differ(Reader params) {
  auto seq = params.next(kSequence);
  if (!seq || !params.done()) return "curve parameters that cannot be read";
  auto version = seq->next(kInteger);
  auto field = seq->next(kSequence);
  auto curve = seq->next(kSequence);
  auto base = seq->next(kOctetString);
  auto order = seq->next(kInteger);
  if (!version || !field || !curve || !base || !order)
    return "explicit curve parameters that cannot be read";
  if (!is_oid(field->next(kOid), kOidPrimeField)) return "a curve over a field other than a prime field";
  auto p = field->next(kInteger);
  if (!p || as_32(*p) != sm2_value('p')) return "explicit curve parameters not SM2's (the prime p differs)";
  auto a = curve->next(kOctetString);
  auto b = curve->next(kOctetString);
  if (!a || as_32(*a) != sm2_value('a')) return "explicit curve parameters not SM2's (a differs)";
  if (!b || as_32(*b) != sm2_value('b')) return "explicit curve parameters not SM2's (b differs)";
  Bytes g = base->bytes();
  Bytes want{0x04};
  want.insert(want.end(), sm2_value('x').begin(), sm2_value('x').end());
  want.insert(want.end(), sm2_value('y').begin(), sm2_value('y').end());
  Bytes compressed{static_cast<unsigned char>(0x02 | (sm2_value('y').back() & 1))};
  compressed.insert(compressed.end(), sm2_value('x').begin(), sm2_value('x').end());
  if (g != want && g != compressed) return "explicit curve parameters not SM2's (the base point differs)";
  if (as_32(*order) != sm2_value('n')) return "explicit curve parameters not SM2's (the order n differs)";
  if (!seq->done()) {
    auto cofactor = seq->next(kInteger);
    if (!cofactor || cofactor->bytes() != Bytes{1})
      return "explicit curve parameters not SM2's (the cofactor is not 1)";
  }
  return {};
}

// Curve parameters: the SM2 OID, or explicit parameters equal to SM2's.
bool curve_is_sm2(Reader params, std::string *why) {
  if (!params.done() && params.p[0] == kOid) {
    if (is_oid(params.next(kOid), kOidSm2)) return true;
    if (why) *why = "a key on another curve than SM2";
    return false;
  }
  std::string differs = explicit_params_differ(params);
  if (differs.empty()) return true;
  if (why) *why = "a key with " + differs;
  return false;
}

// SEC 1 ECPrivateKey: version 1, the 32-byte key, optional curve [0] (must
// be SM2 when present) and public key [1].
std::optional<Bytes> from_sec1(Reader r, std::string *why) {
  auto seq = r.next(kSequence);
  if (!seq || !r.done()) return std::nullopt;
  auto version = seq->next(kInteger);
  if (!version || version->bytes() != Bytes{1}) return std::nullopt;
  auto d = seq->next(kOctetString);
  if (!d || d->end - d->p != 32) return std::nullopt;
  if (!seq->done() && seq->p[0] == 0xa0) {
    auto params = seq->next(0xa0);
    if (!params || !curve_is_sm2(*params, why)) return std::nullopt;
  }
  return d->bytes();
}

}  // namespace

std::optional<Bytes> private_key_from_der(const Bytes &der, std::string *why) {
  Reader top = reader_of(der);
  Reader probe = top;
  auto seq = probe.next(kSequence);
  if (!seq) return std::nullopt;
  auto version = seq->next(kInteger);
  if (version && version->bytes() == Bytes{0}) {  // PKCS #8
    auto alg = seq->next(kSequence);
    if (!alg || !is_oid(alg->next(kOid), kOidEcPublicKey) || !curve_is_sm2(*alg, why))
      return std::nullopt;
    auto inner = seq->next(kOctetString);
    if (!inner || !probe.done()) return std::nullopt;
    return from_sec1(*inner, why);
  }
  return from_sec1(top, why);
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
