// Text and binary forms that other tools use for SM2 material: hexadecimal,
// base64, DER (signatures as a SEQUENCE of two INTEGERs, ciphertexts as
// SEQUENCE { x, y, hash, ciphertext }, keys as SubjectPublicKeyInfo and
// PKCS #8) and PEM. The library itself reads and writes only base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vn::vornalt {

using Bytes = std::vector<unsigned char>;

std::string hex_encode(const Bytes &bytes);
// hex_decode accepts upper and lower case; false for an odd length or a
// character that is not a hex digit.
bool hex_decode(std::string_view text, Bytes &out);

std::string base64_encode(const Bytes &bytes);
// base64_decode is strict: the alphabet of RFC 4648, '=' padding only at
// the end, whitespace skipped.
bool base64_decode(std::string_view text, Bytes &out);

// The same forms for private keys, through the library's constant-time
// base64: no table indexed and no branch taken by the key's bytes.
// base64_decode_secret is as strict as base64_decode, without the
// whitespace (key texts are trimmed first).
std::string base64_encode_secret(const Bytes &bytes);
bool base64_decode_secret(std::string_view text, Bytes &out);

// trim removes leading and trailing whitespace.
std::string_view trim(std::string_view text);

// Signatures: 64 bytes r || s <-> DER.
Bytes signature_to_der(const Bytes &rs);
std::optional<Bytes> signature_from_der(const Bytes &der);

// Ciphertexts: C1 (64 bytes, no 04) || C3 (32) || C2 <-> DER.
Bytes ciphertext_to_der(const Bytes &c1c3c2);
std::optional<Bytes> ciphertext_from_der(const Bytes &der);

// Keys on the SM2 curve: public x || y (64 bytes) <-> SubjectPublicKeyInfo,
// private d (32 bytes) <-> PKCS #8 (reading also takes SEC 1 ECPrivateKey).
// The curve may be named (its OID) or given by explicit parameters, which
// must then be SM2's; when they are not, *why says which one differs.
Bytes public_key_to_spki(const Bytes &xy);
std::optional<Bytes> public_key_from_spki(const Bytes &der);
Bytes private_key_to_pkcs8(const Bytes &d);
std::optional<Bytes> private_key_from_der(const Bytes &der, std::string *why = nullptr);

// PEM armour: "-----BEGIN LABEL-----", base64 in 64-character lines, END.
std::string pem_encode(const Bytes &der, std::string_view label);
// pem_decode returns the DER of the first block whose label is one of
// `labels`.
std::optional<Bytes> pem_decode(std::string_view text, std::initializer_list<std::string_view> labels);

}  // namespace vn::vornalt
