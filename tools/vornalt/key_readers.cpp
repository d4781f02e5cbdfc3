/*
 * Recognises SM2 keys, signatures and ciphertexts in the text and binary forms the tool accepts.
 * Each reader trims the data and checks in turn for PEM armour, for DER (looks_binary), then for
 * text forms by their exact length. The key readers return kOtherHalf when the data is the other
 * kind of key, so a caller can report a public key given where a private one was wanted. They
 * return kNothing when no form fits.
 */
#include "key_readers.h"

#include <algorithm>

namespace vn::vornalt {

std::string_view as_text(const Bytes &b) {
  return std::string_view(reinterpret_cast<const char *>(b.data()), b.size());
}

bool looks_binary(const Bytes &b) {
  // Data counts as binary when it has a leading 0x30 byte and at least one byte outside tab to
  // '~'; line breaks count as text.
  return !b.empty() && b[0] == 0x30 && std::any_of(b.begin(), b.end(), [](unsigned char c) {
           return c < 0x09 || c > 0x7e;
         });
}

KeyContent private_key_from_bytes(const Bytes &data, Bytes &d, std::string &why) {
  const std::string_view text = trim(as_text(data));
  std::optional<Bytes> v;
  if (text.find("-----BEGIN") != std::string_view::npos) {
    // A PEM block that names a public key and no private key is the other half.
    if (text.find("PUBLIC KEY-----") != std::string_view::npos &&
        text.find("PRIVATE KEY") == std::string_view::npos)
      return KeyContent::kOtherHalf;
    if (auto der = pem_decode(text, {"PRIVATE KEY", "EC PRIVATE KEY", "SM2 PRIVATE KEY"})) {
      v = private_key_from_der(*der, &why);
      // The DER copy of the private key is zeroed after parsing.
      std::fill(der->begin(), der->end(), 0);
    }
  } else if (looks_binary(data)) {
    v = private_key_from_der(data, &why);
  } else if (text.size() == 44) {
    if (Bytes b; base64_decode_secret(text, b) && b.size() == 32) v = std::move(b);
  } else if (text.size() == 64) {
    if (Bytes b; hex_decode(text, b)) v = std::move(b);
  } else if (text.size() == 88 || text.size() == 128 || text.size() == 130) {
    return KeyContent::kOtherHalf;
  }
  if (!v) return KeyContent::kNothing;
  d = *v;
  // The temporary copy is zeroed once d holds the key.
  std::fill(v->begin(), v->end(), 0);
  return KeyContent::kWanted;
}

KeyContent public_key_from_bytes(const Bytes &data, Bytes &xy) {
  const std::string_view text = trim(as_text(data));
  std::optional<Bytes> v;
  Bytes b;
  if (text.find("-----BEGIN") != std::string_view::npos) {
    if (auto der = pem_decode(text, {"PUBLIC KEY"})) v = public_key_from_spki(*der);
  } else if (looks_binary(data)) {
    v = public_key_from_spki(data);
  } else if (text.size() == 88 && base64_decode(text, b) && b.size() == 64) {
    v = b;
  } else if (text.size() == 128 && hex_decode(text, b)) {
    v = b;
  } else if (text.size() == 130 && text.starts_with("04") && hex_decode(text.substr(2), b)) {
    v = b;
  }
  if (v) {
    xy = std::move(*v);
    return KeyContent::kWanted;
  }
  // The private key's text lengths (44, 64) or a PRIVATE KEY label mark the other half.
  if (text.size() == 44 || text.size() == 64 || text.find("PRIVATE KEY") != std::string_view::npos)
    return KeyContent::kOtherHalf;
  return KeyContent::kNothing;
}

std::optional<Bytes> signature_from_bytes(const Bytes &data, SignatureForm form) {
  const std::string_view t = trim(as_text(data));
  // With kAny, binary data is read as DER, 128 characters as hex, and anything else as base64 of
  // 64 bytes.
  const bool der = form == SignatureForm::kDer || (form == SignatureForm::kAny && looks_binary(data));
  const bool hex = form == SignatureForm::kHex || (!der && t.size() == 128);
  if (der) return signature_from_der(data);
  Bytes rs;
  if (hex) {
    if (t.size() != 128 || !hex_decode(t, rs)) return std::nullopt;
    return rs;
  }
  if (t.size() != 88 || !base64_decode(t, rs) || rs.size() != 64) return std::nullopt;
  return rs;
}

std::optional<Bytes> ciphertext_from_hex(const Bytes &data) {
  const std::string_view t = trim(as_text(data));
  Bytes c;
  // The leading "04" is required and is dropped before decoding.
  if (!t.starts_with("04") || !hex_decode(t.substr(2), c)) return std::nullopt;
  return c;
}

}  // namespace vn::vornalt
