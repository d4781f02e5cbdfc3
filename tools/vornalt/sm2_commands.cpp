// vornalt sm2: keys, signatures and encryption with the library's base64
// texts, and the hex, DER and PEM forms that other tools read.
#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "input_digest.h"
#include "key_readers.h"
#include "text_forms.h"
#include "vornaltcore/crypto.h"
#include "vornaltcore/sm2.h"

namespace vn::vornalt {
namespace {

// Output form chosen by --hex, --der or --pem; kText, the library's base64, is used when none is
// given.
enum class Form { kText, kHex, kDer, kPem };

// Read limit for messages and ciphertexts. For n = kMaxMessage, encrypt's buffer of 4 * ((n + 98)
// / 3) characters comes to 2^32 - 40, still within the uint32_t length passed to the library.
constexpr uint64_t kMaxMessage = 3ull * 1024 * 1024 * 1024 - 128;
constexpr std::string_view kMessageTooLarge =
    "too large: the library's SM2 texts must stay below 4 GiB";

// Wipes key material held by the tool when it goes out of scope.
struct Secret {
  Bytes bytes;
  std::string text;
  Secret() = default;
  Secret(const Secret &) = delete;
  Secret &operator=(const Secret &) = delete;
  ~Secret() {
    std::fill(bytes.begin(), bytes.end(), 0);
    std::fill(text.begin(), text.end(), '\0');
  }
};

// The three flags are summed as 0/1 values, and more than one is a usage error. pem_allowed
// changes only the error's wording. With no flag the form is kText.
bool form_from_args(const ParsedArgs &a, const CommandHelp &help, bool pem_allowed, Form &form,
                    int &status) {
  int count = a.has("--hex") + a.has("--der") + a.has("--pem");
  if (count > 1) {
    status = usage_error(help, "choose one of --hex, --der" + std::string(pem_allowed ? ", --pem" : ""));
    return false;
  }
  form = a.has("--hex") ? Form::kHex : a.has("--der") ? Form::kDer : a.has("--pem") ? Form::kPem : Form::kText;
  return true;
}

// 32-byte d is 44 base64 characters or 64 hex digits. 64-byte x || y is 88 characters or 128
// digits, or 130 with the 04 prefix.
constexpr std::string_view kNotPrivate =
    "not an SM2 private key (expected 44 base64 characters, 64 hex digits, PEM or DER)";
constexpr std::string_view kNotPublic =
    "not an SM2 public key (expected 88 base64 characters, 128 or 130 hex digits, PEM or DER)";

// read_private_key reads a key file in any form into the library's text;
// `not_a_key` is the failure reason when the file holds no key it knows.
bool read_private_key(const std::string &path, Secret &key,
                      std::string_view not_a_key = kNotPrivate) {
  // At most 65536 bytes are read. raw and d are Secrets, so the file's bytes and the decoded d are
  // wiped on every return. Comparing fail's status with kExitOk turns the printed failure into a
  // false result.
  auto data = read_input(path, 65536, "too large for a key file");
  if (!data) return false;
  Secret raw, d;
  raw.bytes = std::move(*data);
  std::string why;  // what is wrong with a DER key that is almost right
  switch (private_key_from_bytes(raw.bytes, d.bytes, why)) {
    case KeyContent::kWanted: break;
    case KeyContent::kOtherHalf:
      return fail(path, "holds a public key; this needs the private key") == kExitOk;
    case KeyContent::kNothing:
      return fail(path, why.empty() ? not_a_key : std::string_view(why)) == kExitOk;
  }
  // The library's calls take the key as its base64 text, so d is encoded into the caller's Secret.
  key.text = base64_encode_secret(d.bytes);
  return true;
}

// Same flow as read_private_key, but for the public half and without wiping, since nothing secret
// is held.
bool read_public_key(const std::string &path, std::string &key_text) {
  auto data = read_input(path, 65536, "too large for a key file");
  if (!data) return false;
  Bytes xy;
  switch (public_key_from_bytes(*data, xy)) {
    case KeyContent::kWanted: break;
    case KeyContent::kOtherHalf:
      return fail(path, "holds a private key; this needs the public key") == kExitOk;
    case KeyContent::kNothing: return fail(path, kNotPublic) == kExitOk;
  }
  key_text = base64_encode(xy);
  return true;
}

// Forms of the key texts that the library writes.
std::string private_in_form(const std::string &text, Form form) {
  // The text is decoded back to d inside a Secret so the raw bytes are wiped on return. The DER
  // form is returned as raw bytes with no newline; the other forms end in a newline.
  Secret d;
  base64_decode_secret(text, d.bytes);
  switch (form) {
    case Form::kHex: return hex_encode(d.bytes) + "\n";
    case Form::kPem: return pem_encode(private_key_to_pkcs8(d.bytes), "PRIVATE KEY");
    case Form::kDer: {
      Bytes der = private_key_to_pkcs8(d.bytes);
      return std::string(der.begin(), der.end());
    }
    case Form::kText: break;
  }
  return text + "\n";
}

// The hex form puts 04 before x || y, giving 130 digits.
std::string public_in_form(const Bytes &xy, Form form) {
  switch (form) {
    case Form::kHex: return "04" + hex_encode(xy) + "\n";
    case Form::kPem: return pem_encode(public_key_to_spki(xy), "PUBLIC KEY");
    case Form::kDer: {
      Bytes der = public_key_to_spki(xy);
      return std::string(der.begin(), der.end());
    }
    case Form::kText: break;
  }
  return base64_encode(xy) + "\n";
}

// A seed file of up to 384 bytes is accepted, including an empty one.
bool read_seed(const std::string &path, Secret &seed) {
  auto data = read_input(path, 384, "a key seed holds at most 384 bytes");
  if (!data) return false;
  seed.bytes = std::move(*data);
  return true;
}

int cmd_keygen(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 keygen [--seed-file F] [--hex|--pem|--der] [--private-out F] [--public-out F]",
      "\nMake an SM2 key pair: a fresh random one, or the pair derived from the\n"
      "key seed in F (0 to 384 bytes; the same seed always gives the same pair).\n"
      "Without output files the private key is written on the first line of\n"
      "standard output and the public key on the second.\n"
      "  --hex              hex: private key 64 digits, public key 04 || x || y\n"
      "  --pem              PEM: PKCS #8 private key, SubjectPublicKeyInfo public key\n"
      "  --der              DER of the same (needs both output files)\n"
      "  --private-out F    write the private key to F (permissions 0600)\n"
      "  --public-out F     write the public key to F\n"
      "Default form: the library's base64 texts (44 and 88 characters).\n"};
  static constexpr OptionSpec specs[] = {{"--seed-file", true},   {"--hex", false},
                                         {"--pem", false},        {"--der", false},
                                         {"--private-out", true}, {"--public-out", true}};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, specs, help, 0, 0, a)) return *exit_code;
  Form form;
  int status;
  if (!form_from_args(a, help, true, form, status)) return status;
  // DER output is binary, so each key must go to its own file.
  if (form == Form::kDer && (!a.has("--private-out") || !a.has("--public-out")))
    return usage_error(help, "--der needs --private-out and --public-out");

  // 64 and 128 characters hold the 44- and 88-character texts. priv_len and pub_len go in as
  // capacities and come back as the lengths written, which the resizes below apply.
  Secret priv;
  priv.text.assign(64, '\0');
  std::string pub(128, '\0');
  uint32_t priv_len = static_cast<uint32_t>(priv.text.size());
  uint32_t pub_len = static_cast<uint32_t>(pub.size());
  // With a seed, the private and public keys are derived from it in two calls; the public call
  // runs only after the private one succeeds.
  if (auto seed_file = a.value("--seed-file")) {
    Secret seed;
    if (!read_seed(*seed_file, seed)) return kExitFailure;
    int32_t rc = vn_sdkcore_sm2_private_key(seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()),
                                            priv.text.data(), &priv_len);
    if (rc == VN_SM2_OK)
      rc = vn_sdkcore_sm2_public_key(seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()),
                                     pub.data(), &pub_len);
    if (rc != VN_SM2_OK) return fail(*seed_file, "no key pair from this seed: " + sm2_status_words(rc));
  } else {
    int32_t rc = vn_sdkcore_sm2_make_key(priv.text.data(), &priv_len, pub.data(), &pub_len);
    if (rc != VN_SM2_OK) return fail("keygen", sm2_status_words(rc));
  }
  priv.text.resize(priv_len);
  pub.resize(pub_len);
  Bytes xy;
  // The public text is decoded to x || y for public_in_form, while the private key goes through
  // private_in_form from its text.
  base64_decode(pub, xy);

  Secret priv_out;
  priv_out.text = private_in_form(priv.text, form);
  std::string pub_out = public_in_form(xy, form);
  auto priv_file = a.value("--private-out");
  auto pub_file = a.value("--public-out");
  if (priv_file && !write_file(*priv_file, priv_out.text.data(), priv_out.text.size(), 0600))
    return kExitFailure;
  if (pub_file && !write_file(*pub_file, pub_out.data(), pub_out.size())) return kExitFailure;
  // Whatever was not written to a file goes to standard output, private key first. With both files
  // given, the write is empty.
  std::string to_stdout = (priv_file ? "" : priv_out.text) + (pub_file ? "" : pub_out);
  return write_output(to_stdout) ? kExitOk : kExitFailure;
}

// Used when --key-file of pubkey holds neither half, since that option accepts either.
constexpr std::string_view kNotAKey =
    "not an SM2 key (expected a public or private key: base64, hex, PEM or DER)";

// The public-key text of the private key in `path`.
bool derive_public_key(const std::string &path, std::string &pub) {
  // Reads the key file itself, so callers that already read it read it again. VN_SM2_ERR_FAILED
  // from the library is reported as a private key out of range.
  Secret key;
  if (!read_private_key(path, key, kNotAKey)) return false;
  pub.assign(128, '\0');
  uint32_t len = static_cast<uint32_t>(pub.size());
  int32_t rc = vn_sdkcore_sm2_public_key_from_private(
      key.text.data(), static_cast<uint32_t>(key.text.size()), pub.data(), &len);
  if (rc == VN_SM2_ERR_FAILED) return fail(path, "the private key is out of range for SM2") == kExitOk;
  if (rc != VN_SM2_OK) return fail(path, sm2_status_words(rc)) == kExitOk;
  pub.resize(len);
  return true;
}

int cmd_pubkey(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 pubkey (--seed-file F | --key-file F) [--hex|--pem|--der]",
      "\nPrint a public key: the one of the key seed in F, the one derived from\n"
      "the private key in F, or the public key read from F (keys in base64, hex,\n"
      "PEM or DER), in the chosen form.\n"
      "  --hex   04 || x || y in hex\n"
      "  --pem   SubjectPublicKeyInfo in PEM\n"
      "  --der   SubjectPublicKeyInfo in DER\n"};
  static constexpr OptionSpec specs[] = {{"--seed-file", true}, {"--key-file", true},
                                         {"--hex", false},      {"--pem", false},
                                         {"--der", false}};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, specs, help, 0, 0, a)) return *exit_code;
  Form form;
  int status;
  if (!form_from_args(a, help, true, form, status)) return status;
  // Equal has() results mean both or neither were given; exactly one is required.
  if (a.has("--seed-file") == a.has("--key-file"))
    return usage_error(help, "give one of --seed-file and --key-file");
  std::string pub;
  if (auto seed_file = a.value("--seed-file")) {
    Secret seed;
    if (!read_seed(*seed_file, seed)) return kExitFailure;
    pub.assign(128, '\0');
    uint32_t len = static_cast<uint32_t>(pub.size());
    int32_t rc = vn_sdkcore_sm2_public_key(seed.bytes.data(), static_cast<uint32_t>(seed.bytes.size()),
                                           pub.data(), &len);
    if (rc != VN_SM2_OK) return fail(*seed_file, "no key pair from this seed: " + sm2_status_words(rc));
    pub.resize(len);
  } else {
    const std::string path = *a.value("--key-file");
    auto data = read_input(path, 65536, "too large for a key file");
    if (!data) return kExitFailure;
    // The bytes are first tried as a public key. Anything else re-reads the file as a private key
    // through derive_public_key, whose kNotAKey wording covers both halves.
    if (Bytes xy; public_key_from_bytes(*data, xy) == KeyContent::kWanted) {
      pub = base64_encode(xy);
    } else if (!derive_public_key(path, pub)) {
      return kExitFailure;
    }
  }
  Bytes xy;
  base64_decode(pub, xy);
  return write_output(public_in_form(xy, form)) ? kExitOk : kExitFailure;
}

// With no positional argument the name is "-", read as standard input.
std::optional<Bytes> read_message(const ParsedArgs &a, std::string &name) {
  name = a.positional.empty() ? "-" : a.positional[0];
  return read_input(name, kMaxMessage, kMessageTooLarge);
}

constexpr std::string_view kIdText =
    "Without --id the signature is over e = SM3(message), without the user-ID\n"
    "value Z. With --id TEXT, or --default-id for the ID \"1234567812345678\"\n"
    "that other SM2 implementations assume, it is the standard signature over\n"
    "e = SM3(Z || message), Z = SM3(ENTL || ID || a || b || xG || yG || xA || yA).\n"
    "The message is read in pieces: any size, standard input included.\n";

// The user ID of --id or --default-id; nullopt for neither. False after a
// usage error.
bool id_from_args(const ParsedArgs &a, const CommandHelp &help, std::optional<std::string> &id,
                  int &status) {
  // The two options exclude each other. With neither, `id` is left as it was, which callers start
  // as nullopt.
  if (a.has("--id") && a.has("--default-id")) {
    status = usage_error(help, "choose one of --id and --default-id");
    return false;
  }
  if (a.has("--id")) id = a.value("--id");
  if (a.has("--default-id")) id = std::string(VN_SM2_DEFAULT_ID);
  return true;
}

// e = SM3(M), or SM3(Z || M) when an ID is given, of the message streamed
// from `name`.
std::optional<Digest> message_digest(const std::string &name, const std::optional<std::string> &id,
                                     const std::string &public_key) {
  // Without an ID, z_len stays 0 and digest_input hashes only the message. With one, the 32-byte
  // Z, which depends on the public-key text, is fed ahead of the message. When there is no ID the
  // public key is not used and may be empty.
  unsigned char z[32];
  uint32_t z_len = 0;
  if (id) {
    z_len = sizeof z;
    int32_t rc = vn_sdkcore_sm2_z_value(reinterpret_cast<const unsigned char *>(id->data()),
                                        static_cast<uint32_t>(id->size()), public_key.data(),
                                        static_cast<uint32_t>(public_key.size()), z, &z_len);
    if (rc != VN_SM2_OK) {
      fail("--id", sm2_status_words(rc));
      return std::nullopt;
    }
  }
  return digest_input(name, VN_DIGEST_SM3, z, z_len);
}

int cmd_sign(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 sign --key-file PRIVATE [--id TEXT|--default-id] [--hex|--der] [FILE|-]",
      "\nSign FILE (default: standard input) with the private key (base64, hex,\n"
      "PEM or DER). Output: r || s in base64 (88 characters), or\n"
      "  --hex          r || s in hex (128 digits)\n"
      "  --der          DER SEQUENCE of the INTEGERs r and s (binary)\n"
      "  --id TEXT      sign with the user ID TEXT (at most 8191 bytes)\n"
      "  --default-id   sign with the user ID \"1234567812345678\"\n"};
  static constexpr OptionSpec specs[] = {{"--key-file", true}, {"--hex", false}, {"--der", false},
                                         {"--id", true},       {"--default-id", false}};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, specs, help, 0, 1, a)) return *exit_code;
  Form form;
  int status;
  std::optional<std::string> id;
  if (!form_from_args(a, help, false, form, status) || !id_from_args(a, help, id, status))
    return status;
  if (!a.has("--key-file")) return usage_error(help, "--key-file is required");
  const std::string key_file = *a.value("--key-file");
  Secret key;
  if (!read_private_key(key_file, key)) return kExitFailure;
  std::string pub;
  // Z needs the signer's public key, so with an ID it is derived from the same key file, read
  // again. Without an ID pub stays empty.
  if (id && !derive_public_key(key_file, pub)) return kExitFailure;
  const std::string name = a.positional.empty() ? "-" : a.positional[0];
  auto e = message_digest(name, id, pub);
  if (!e) return kExitFailure;
  // 128 bytes hold the 88-character base64 r || s that VN_SM2_SIGNATURE_RAW produces.
  char sig[128] = {};
  uint32_t sig_len = sizeof sig;
  int32_t rc = vn_sdkcore_sm2_sign_digest(e->data(), static_cast<uint32_t>(e->size()), key.text.data(),
                                          static_cast<uint32_t>(key.text.size()), sig, &sig_len,
                                          VN_SM2_SIGNATURE_RAW);
  if (rc == VN_SM2_ERR_FAILED) return fail(key_file, "the private key is out of range for SM2");
  if (rc != VN_SM2_OK) return fail(display_name(name), sm2_status_words(rc));
  std::string text(sig, sig_len);
  Bytes rs;
  // The base64 text is decoded to the 64-byte r || s for the hex and DER forms.
  base64_decode(text, rs);
  std::string out;
  switch (form) {
    case Form::kHex: out = hex_encode(rs) + "\n"; break;
    case Form::kDer: {
      Bytes der = signature_to_der(rs);
      out.assign(der.begin(), der.end());
      break;
    }
    // Covers kText, whose output is the library's base64 text with a newline.
    default: out = text + "\n"; break;
  }
  return write_output(out) ? kExitOk : kExitFailure;
}

// read_signature reads a signature file in the given form, or in any form
// when none is given, into the library's text.
bool read_signature(const std::string &path, const ParsedArgs &a, std::string &text) {
  // --der or --hex limits the accepted form; otherwise any form is recognised. On failure the
  // wording follows the form in play: the flag given, else DER for binary-looking data, else hex
  // when the trimmed text is 128 characters long.
  auto data = read_input(path, 65536, "too large for a signature");
  if (!data) return false;
  const SignatureForm form = a.has("--der")   ? SignatureForm::kDer
                             : a.has("--hex") ? SignatureForm::kHex
                                              : SignatureForm::kAny;
  auto rs = signature_from_bytes(*data, form);
  if (!rs) {
    const bool der = form == SignatureForm::kDer || (form == SignatureForm::kAny && looks_binary(*data));
    const bool hex = form == SignatureForm::kHex || (!der && trim(as_text(*data)).size() == 128);
    return fail(path, der   ? "not a DER signature (SEQUENCE of two INTEGERs)"
                      : hex ? "not a hex signature (128 hex digits of r || s)"
                            : "not a signature (88 base64 characters, 128 hex digits or DER)") ==
           kExitOk;
  }
  text = base64_encode(*rs);
  return true;
}

// Both key and signature are converted to the library's base64 texts before the digest is taken.
int cmd_verify(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 verify --key-file PUBLIC --signature SIG [--id TEXT|--default-id] [--hex|--der] "
      "[FILE|-]",
      "\nCheck the signature in SIG over FILE (default: standard input) with the\n"
      "public key (base64, hex, PEM or DER). Prints \"signature OK\" and exits 0,\n"
      "or names the signature and exits 1. The signature form (base64 r || s,\n"
      "hex, DER) is recognised, or given with --hex / --der.\n"
      "  --id TEXT      the signer's user ID (standard signatures)\n"
      "  --default-id   the user ID \"1234567812345678\"\n"};
  static constexpr OptionSpec specs[] = {{"--key-file", true}, {"--signature", true},
                                         {"--hex", false},     {"--der", false},
                                         {"--id", true},       {"--default-id", false}};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, specs, help, 0, 1, a)) return *exit_code;
  Form form;
  int status;
  std::optional<std::string> id;
  if (!form_from_args(a, help, false, form, status) || !id_from_args(a, help, id, status))
    return status;
  if (!a.has("--key-file") || !a.has("--signature"))
    return usage_error(help, "--key-file and --signature are required");
  std::string key;
  std::string sig;
  if (!read_public_key(*a.value("--key-file"), key)) return kExitFailure;
  if (!read_signature(*a.value("--signature"), a, sig)) return kExitFailure;
  const std::string name = a.positional.empty() ? "-" : a.positional[0];
  auto e = message_digest(name, id, key);
  if (!e) return kExitFailure;
  int32_t rc = vn_sdkcore_sm2_verify_digest(e->data(), static_cast<uint32_t>(e->size()), key.data(),
                                            static_cast<uint32_t>(key.size()), sig.data(),
                                            static_cast<uint32_t>(sig.size()), VN_SM2_SIGNATURE_RAW);
  // Every non-OK status, malformed signatures included, is reported as a signature that does not
  // verify.
  if (rc != VN_SM2_OK)
    return fail(*a.value("--signature"), "the signature does not verify for this message and key");
  return write_output("signature OK\n") ? kExitOk : kExitFailure;
}

// The default "c1c3c2" becomes 1 and "c1c2c3" becomes 0. The number is passed as the order
// argument of the library's encrypt and decrypt.
bool order_from_args(const ParsedArgs &a, const CommandHelp &help, uint32_t &order, int &status) {
  std::string name = a.value("--order").value_or("c1c3c2");
  if (name == "c1c3c2") {
    order = 1;
  } else if (name == "c1c2c3") {
    order = 0;
  } else {
    status = usage_error(help, "unknown order '" + name + "' (c1c3c2 or c1c2c3)");
    return false;
  }
  return true;
}

// The hex and DER forms hold C1 || C3 || C2; these reorder the other layout.
Bytes to_c1c3c2(const Bytes &c, uint32_t order) {
  // C1 is 64 bytes, C3 is 32 and C2 is the rest. With c1c2c3 the layout [C1][C2][C3] is
  // rearranged. For 100 bytes, the output is bytes 0 to 63, then 96 to 99 (C3), then 64 to 95
  // (C2). Inputs shorter than 96 bytes are returned unchanged.
  if (order == 1 || c.size() < 96) return c;
  Bytes out(c.begin(), c.begin() + 64);
  out.insert(out.end(), c.end() - 32, c.end());
  out.insert(out.end(), c.begin() + 64, c.end() - 32);
  return out;
}

// Inverse of to_c1c3c2. For 100 bytes laid out [C1][C3][C2], the output is bytes 0 to 63, then 96
// to 99 (C2), then 64 to 95 (C3).
Bytes from_c1c3c2(const Bytes &c, uint32_t order) {
  if (order == 1 || c.size() < 96) return c;
  Bytes out(c.begin(), c.begin() + 64);
  out.insert(out.end(), c.begin() + 96, c.end());
  out.insert(out.end(), c.begin() + 64, c.begin() + 96);
  return out;
}

constexpr OptionSpec kCipherSpecs[] = {
    {"--key-file", true}, {"--order", true}, {"--hex", false}, {"--der", false}};

// The command line that encrypt and decrypt share: nullopt when the command
// is to run, otherwise the status it exits with.
std::optional<int> parse_cipher_command(std::span<char *const> args, const CommandHelp &help,
                                        ParsedArgs &a, Form &form, uint32_t &order) {
  // A nullopt return means the command should run. Any other value is the exit status already
  // chosen by parsing, form, order or the required --key-file check.
  if (auto exit_code = parse_command(args, kCipherSpecs, help, 0, 1, a)) return exit_code;
  int status;
  if (!form_from_args(a, help, false, form, status) || !order_from_args(a, help, order, status))
    return status;
  if (!a.has("--key-file")) return usage_error(help, "--key-file is required");
  return std::nullopt;
}

int cmd_encrypt(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 encrypt --key-file PUBLIC [--order c1c3c2|c1c2c3] [--hex|--der] [FILE|-]",
      "\nEncrypt FILE (default: standard input, at least one byte) to the public\n"
      "key (base64, hex, PEM or DER). Output: C1 || C3 || C2 in base64 (C1 = x1 || y1\n"
      "without 04), or\n"
      "  --order c1c2c3   the other component order (base64 and hex forms)\n"
      "  --hex            04 || x1 || y1 || C3 || C2 in hex (C2 before C3 with c1c2c3)\n"
      "  --der            DER SEQUENCE { x1, y1, C3, C2 } (binary)\n"};
  ParsedArgs a;
  Form form;
  uint32_t order;
  if (auto exit_code = parse_cipher_command(args, help, a, form, order)) return *exit_code;
  std::string key;
  if (!read_public_key(*a.value("--key-file"), key)) return kExitFailure;
  std::string name;
  auto msg = read_message(a, name);
  if (!msg) return kExitFailure;
  // An empty message is refused before the library is called.
  if (msg->empty()) return fail(display_name(name), "empty message: nothing to encrypt");
  uint64_t n = msg->size();
  // Capacity is the base64 length of n + 96 bytes, rounded up. With n = 1, 4 * ((1 + 98) / 3) =
  // 132, exactly the base64 length of 97 bytes.
  std::string text(4 * ((n + 96 + 2) / 3), '\0');
  uint32_t len = static_cast<uint32_t>(text.size());
  int32_t rc = vn_sdkcore_sm2_encrypt(msg->data(), static_cast<uint32_t>(n), key.data(),
                                      static_cast<uint32_t>(key.size()), text.data(), &len, order);
  // The message and the capacity are right by now: -1 is the key.
  if (rc == VN_SM2_ERR_FAILED)
    return fail(*a.value("--key-file"), "not a usable SM2 public key (not a point of the curve)");
  if (rc != VN_SM2_OK) return fail(display_name(name), sm2_status_words(rc));
  text.resize(len);
  if (form == Form::kText) return write_output(text + "\n") ? kExitOk : kExitFailure;
  Bytes c;
  base64_decode(text, c);
  // The hex form keeps the chosen order and only adds the 04 prefix.
  if (form == Form::kHex) return write_output("04" + hex_encode(c) + "\n") ? kExitOk : kExitFailure;
  // The DER form always holds C1, C3, C2, so a c1c2c3 ciphertext is reordered first.
  Bytes der = ciphertext_to_der(to_c1c3c2(c, order));
  return write_output(der.data(), der.size()) ? kExitOk : kExitFailure;
}

int cmd_decrypt(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt sm2 decrypt --key-file PRIVATE [--order c1c3c2|c1c2c3] [--hex|--der] [FILE|-]",
      "\nDecrypt the ciphertext in FILE (default: standard input) with the private\n"
      "key (base64, hex, PEM or DER) and write the message. The ciphertext is\n"
      "base64 by default; --hex and --der read the forms that encrypt writes.\n"};
  ParsedArgs a;
  Form form;
  uint32_t order;
  if (auto exit_code = parse_cipher_command(args, help, a, form, order)) return *exit_code;
  Secret key;
  if (!read_private_key(*a.value("--key-file"), key)) return kExitFailure;
  std::string name;
  auto input = read_message(a, name);
  if (!input) return kExitFailure;
  std::string text;
  if (form == Form::kText) {
    // Surrounding whitespace is trimmed from the base64 text.
    text.assign(trim(as_text(*input)));
  } else {
    Bytes c;
    if (form == Form::kHex) {
      auto v = ciphertext_from_hex(*input);
      if (!v) return fail(display_name(name), "not a hex ciphertext (04 || C1 || C3 || C2)");
      c = std::move(*v);
    } else {
      auto v = ciphertext_from_der(*input);
      if (!v) return fail(display_name(name), "not a DER SM2 ciphertext");
      // DER always holds C1 || C3 || C2, so it is reordered into the layout the library is told to
      // expect.
      c = from_c1c3c2(*v, order);
    }
    text = base64_encode(c);
  }
  if (text.empty()) return fail(display_name(name), "empty ciphertext");
  // C1 and C3 alone are 96 bytes: say what is missing rather than let the
  // library's status speak of buffers.
  if (Bytes probe; base64_decode(text, probe) && probe.size() <= 96) {
    // Exactly 96 decoded bytes means C1 and C3 with no C2; fewer is simply too short. Text that
    // does not decode as base64 skips this check and is left to the library.
    return fail(display_name(name), probe.size() == 96
                                        ? "the ciphertext holds no message (C1 and C3 only, 96 bytes)"
                                        : "too short for an SM2 ciphertext (at least 97 bytes)");
  }
  Secret plain;
  // The base64 text is longer than the bytes it encodes, so its length is an upper bound for the
  // plaintext. Holding the plaintext in a Secret wipes it after it is written.
  plain.bytes.assign(text.size(), 0);
  uint32_t len = static_cast<uint32_t>(plain.bytes.size());
  int32_t rc = vn_sdkcore_sm2_decrypt(text.data(), static_cast<uint32_t>(text.size()), key.text.data(),
                                      static_cast<uint32_t>(key.text.size()), plain.bytes.data(), &len,
                                      order);
  // Every VN_SM2_ERR_FAILED gets the same words, whether the input is damaged or the key is wrong.
  if (rc == VN_SM2_ERR_FAILED)
    return fail(display_name(name), "cannot be decrypted: malformed, damaged, or not for this key");
  if (rc != VN_SM2_OK) return fail(display_name(name), sm2_status_words(rc));
  return write_output(plain.bytes.data(), len) ? kExitOk : kExitFailure;
}

// Subcommand list printed for sm2 --help, with a note on the key forms read and on how the user ID
// affects signatures.
constexpr CommandHelp kSm2Help{
    "vornalt sm2 SUBCOMMAND [ARGS...]",
    "\n"
    "Subcommands:\n"
    "  keygen    make a key pair (random, or from a key seed)\n"
    "  pubkey    print the public key of a seed or a private key, or convert one\n"
    "  sign      sign a message\n"
    "  verify    check a signature\n"
    "  encrypt   encrypt a message to a public key\n"
    "  decrypt   decrypt a ciphertext with the private key\n"
    "\n"
    "Keys are read in any of the forms: the library's base64 texts (44 and 88\n"
    "characters), hex (public keys with or without the 04 prefix), PEM or DER\n"
    "(PKCS #8 or SEC 1 private keys, SubjectPublicKeyInfo public keys).\n"
    "Signatures are over e = SM3(message) without the user-ID value Z unless\n"
    "--id or --default-id is given: the standard form other implementations\n"
    "verify (e.g. openssl dgst -sm3 -verify P.pem -sigopt distid:ID).\n"};

// Subcommand names and handlers that dispatch chooses from by the first argument.
constexpr Subcommand kSubcommands[] = {
    {"keygen", cmd_keygen}, {"pubkey", cmd_pubkey},   {"sign", cmd_sign},
    {"verify", cmd_verify}, {"encrypt", cmd_encrypt}, {"decrypt", cmd_decrypt},
};

}  // namespace

int run_sm2(std::span<char *const> args) { return dispatch(args, kSm2Help, kSubcommands); }

}  // namespace vn::vornalt
