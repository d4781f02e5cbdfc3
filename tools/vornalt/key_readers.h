// Reading SM2 keys, signatures and ciphertexts from the bytes of a file in
// any form the tool knows, with the form told apart by its content: PEM,
// DER (PKCS #8, SEC 1 with a named or an explicit curve, SubjectPublicKeyInfo,
// signature and ciphertext SEQUENCEs), hex and base64. No file access and
// no messages: the commands read the file and word the failures.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text_forms.h"

namespace vn::vornalt {

// What a key file was found to hold.
enum class KeyContent { kWanted, kOtherHalf, kNothing };

// The private key d (32 bytes) of a key file's bytes. kOtherHalf when they
// hold a public key instead; kNothing otherwise, with `why` saying what is
// wrong with a DER key that is almost right (else left empty). Copies of
// the key made on the way are wiped.
KeyContent private_key_from_bytes(const Bytes &data, Bytes &d, std::string &why);

// The public key x || y (64 bytes) of a key file's bytes. kOtherHalf when
// they hold a private key instead.
KeyContent public_key_from_bytes(const Bytes &data, Bytes &xy);

// The signature r || s (64 bytes) of a signature file's bytes: DER, hex
// (128 digits) or base64 (88 characters), recognised unless `form` says.
enum class SignatureForm { kAny, kHex, kDer };
std::optional<Bytes> signature_from_bytes(const Bytes &data, SignatureForm form);

// A ciphertext C1 || C3 || C2 in its hex form "04" || C1 || C3 || C2.
std::optional<Bytes> ciphertext_from_hex(const Bytes &data);

// The bytes as text, and whether they look like DER rather than text.
std::string_view as_text(const Bytes &b);
bool looks_binary(const Bytes &b);

}  // namespace vn::vornalt
