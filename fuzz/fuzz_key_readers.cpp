// Fuzzes the command-line tool's readers of key, signature and ciphertext
// files, and the detection of their form (PEM, PKCS #8, SEC 1 with a named
// or an explicit curve, SubjectPublicKeyInfo, DER signatures and
// ciphertexts, hex, base64), with untrusted file bytes. They must never
// crash, and what they accept must have the length of its kind and come
// back unchanged through the forms the tool writes: a key through PKCS #8
// (also PEM armoured) or SubjectPublicKeyInfo, a signature and a ciphertext
// through their DER SEQUENCEs.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/vornalt/key_readers.h"

namespace {

using vn::vornalt::Bytes;
using vn::vornalt::KeyContent;
namespace tool = vn::vornalt;

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

void check_private(const Bytes &data) {
  Bytes d;
  std::string why;
  if (tool::private_key_from_bytes(data, d, why) != KeyContent::kWanted) return;
  if (d.size() != 32) std::abort();
  const Bytes der = tool::private_key_to_pkcs8(d);
  const auto back = tool::private_key_from_der(der);
  if (!back || *back != d) std::abort();
  Bytes again;
  if (tool::private_key_from_bytes(bytes_of(tool::pem_encode(der, "PRIVATE KEY")), again, why) !=
          KeyContent::kWanted ||
      again != d) {
    std::abort();
  }
}

void check_public(const Bytes &data) {
  Bytes xy;
  if (tool::public_key_from_bytes(data, xy) != KeyContent::kWanted) return;
  if (xy.size() != 64) std::abort();
  const auto back = tool::public_key_from_spki(tool::public_key_to_spki(xy));
  if (!back || *back != xy) std::abort();
}

void check_signature(const Bytes &data) {
  for (const auto form : {tool::SignatureForm::kAny, tool::SignatureForm::kHex,
                          tool::SignatureForm::kDer}) {
    const auto rs = tool::signature_from_bytes(data, form);
    if (!rs) continue;
    if (rs->size() != 64) std::abort();
    const auto back = tool::signature_from_der(tool::signature_to_der(*rs));
    if (!back || *back != *rs) std::abort();
  }
}

void check_ciphertext(const Bytes &data) {
  for (const auto &c : {tool::ciphertext_from_hex(data), tool::ciphertext_from_der(data)}) {
    if (!c || c->size() < 96) continue;
    const auto back = tool::ciphertext_from_der(tool::ciphertext_to_der(*c));
    if (!back || *back != *c) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const Bytes in(data, data + size);
  check_private(in);
  check_public(in);
  check_signature(in);
  check_ciphertext(in);
  return 0;
}
