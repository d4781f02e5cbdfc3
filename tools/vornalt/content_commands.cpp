// vornalt content: the content codec on standard input and output.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "text_forms.h"
#include "vornaltcore/crypto.h"

namespace vn::vornalt {
namespace {

using EncodeFn = int32_t (*)(const unsigned char *, uint32_t, unsigned char *, uint32_t *);
using KeyedFn = int32_t (*)(const unsigned char *, uint32_t, const unsigned char *, uint32_t,
                            unsigned char *, uint32_t *);

// Largest input whose text still has a 32-bit length.
constexpr uint64_t kMaxEncodeInput = 3ull * 1024 * 1024 * 1024 - 32;
// Decoding allows the input size plus 32 bytes of output, so this cap keeps that capacity a 32-bit
// length: 4294967263 + 32 = 4294967295.
constexpr uint64_t kMaxDecodeInput = kMaxU32 - 32;

// Both options take a value, and neither has a short name.
constexpr OptionSpec kSpecs[] = {{"--cipher", true}, {"--key-file", true}};

constexpr const char *kOptionsText =
    "  --cipher sm4|aes   block cipher (default sm4)\n"
    "  --key-file F       16-byte key: the raw 16 bytes, 16 characters and a line\n"
    "                     break, or 32 hexadecimal digits (default: the built-in\n"
    "                     content key)\n";

// read_key_file accepts the key as raw bytes, as a line of 16 characters or
// as 32 hexadecimal digits.
bool read_key_file(const std::string &path, std::vector<unsigned char> &key) {
  // Anything over 4096 bytes is refused before the forms below are tried.
  auto data = read_input(path, 4096, "too large for a key file");
  if (!data) return false;
  std::string_view text(reinterpret_cast<const char *>(data->data()), data->size());
  // Exactly 16 bytes are taken as the raw key, even if some of them are line-break characters.
  if (text.size() == 16) {
    key = *data;
    return true;
  }
  std::string_view line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // text.size() > 16 means at least one line break was stripped. So "0123456789abcdef\n" (17
  // bytes) gives its 16 characters as the key.
  if (line.size() == 16 && text.size() > 16) {
    key.assign(line.begin(), line.end());
    return true;
  }
  // Failing both, only 32 hex digits (after stripping line breaks) are accepted.
  if (line.size() == 32 && hex_decode(line, key)) return true;
  fail(path, "a key must be 16 bytes (raw, one line of 16 characters, or 32 hex digits)");
  return false;
}

int run_codec(std::span<char *const> args, bool encode, const CommandHelp &help) {
  ParsedArgs a;
  // Takes at most one positional argument, the input file; none means standard input.
  if (auto exit_code = parse_command(args, kSpecs, help, 0, 1, a)) return *exit_code;
  std::string cipher = a.value("--cipher").value_or("sm4");
  if (cipher != "sm4" && cipher != "aes")
    return usage_error(help, "unknown cipher '" + cipher + "' (sm4 or aes)");
  bool sm4 = cipher == "sm4";
  std::vector<unsigned char> key;
  // When no key file is given, the key stays empty, which selects the built-in content key
  // functions below.
  if (auto key_file = a.value("--key-file"); key_file && !read_key_file(*key_file, key))
    return kExitFailure;
  std::string in_name = a.positional.empty() ? "-" : a.positional[0];

  auto input = read_input(in_name, encode ? kMaxEncodeInput : kMaxDecodeInput,
                          "too large: content text must stay below 4 GiB");
  if (!input) return kExitFailure;
  // Empty input is refused here, before any library call.
  if (input->empty()) return fail(display_name(in_name), "empty input: nothing to encode or decode");

  uint64_t n = input->size();
  // Encoding pads to whole 16-byte blocks with 1 to 16 bytes, then base64-encodes. n = 5 gives 16
  // bytes and 24 characters; n = 16 gives 32 bytes and 44 characters. At kMaxEncodeInput this is
  // 4294967276, still a 32-bit length. Decoding gets the input size plus 32.
  uint64_t capacity = encode ? 4 * ((((n + 16) & ~uint64_t{15}) + 2) / 3) : n + 32;
  std::vector<unsigned char> out(capacity + 1);  // one more for the line break
  // out_len goes in as the capacity and is read back as the number of bytes written.
  uint32_t out_len = static_cast<uint32_t>(capacity);
  int32_t rc;
  if (key.empty()) {
    EncodeFn fn = encode ? (sm4 ? vn_sdkcore_encode_sm_content : vn_sdkcore_encode_aes_content)
                         : (sm4 ? vn_sdkcore_decode_sm_content : vn_sdkcore_decode_aes_content);
    rc = fn(input->data(), static_cast<uint32_t>(n), out.data(), &out_len);
  } else {
    KeyedFn fn = encode ? (sm4 ? vn_sdkcore_encode_sm4key : vn_sdkcore_encode_key)
                        : (sm4 ? vn_sdkcore_decode_sm4key : vn_sdkcore_decode_key);
    rc = fn(input->data(), static_cast<uint32_t>(n), key.data(), 16, out.data(), &out_len);
  }
  // The key is zeroed once the call returns, whether or not it succeeded.
  std::fill(key.begin(), key.end(), 0);
  if (rc != VN_CODEC_OK) return fail(display_name(in_name), codec_status_words(rc));
  // capacity + 1 elements were allocated, so the line break fits even when the text fills the
  // capacity.
  if (encode) out[out_len++] = '\n';  // the capacity leaves room for it
  bool ok = write_output(out.data(), out_len);
  return ok ? kExitOk : kExitFailure;
}

int cmd_encode(std::span<char *const> args) {
  // Built once, on the first call: the description followed by the option lines both subcommands
  // share.
  static const std::string text =
      std::string("\nEncode FILE (default: standard input) as content text: the data padded\n"
                  "with 1 to 16 zero bytes to whole blocks, enciphered block by block (ECB)\n"
                  "and written as base64, followed by a line break.\n") +
      kOptionsText;
  static const CommandHelp help{"vornalt content encode [--cipher sm4|aes] [--key-file F] [FILE|-]",
                                text};
  return run_codec(args, true, help);
}

int cmd_decode(std::span<char *const> args) {
  static const std::string text =
      std::string("\nDecode content text from FILE (default: standard input) and write the\n"
                  "data. The text may start with its cipher's content marker; characters\n"
                  "outside base64 (line breaks) are skipped. Content is text: the result\n"
                  "ends at its first zero byte.\n") +
      kOptionsText;
  static const CommandHelp help{"vornalt content decode [--cipher sm4|aes] [--key-file F] [FILE|-]",
                                text};
  return run_codec(args, false, help);
}

constexpr CommandHelp kContentHelp{
    "vornalt content encode|decode [--cipher sm4|aes] [--key-file F] [FILE|-]",
    "\n"
    "Subcommands:\n"
    "  encode   data to content text\n"
    "  decode   content text to data\n"};

constexpr Subcommand kSubcommands[] = {{"encode", cmd_encode}, {"decode", cmd_decode}};

}  // namespace

// Hands the subcommand name and its arguments to dispatch with this group's table.
int run_content(std::span<char *const> args) {
  return dispatch(args, kContentHelp, kSubcommands);
}

}  // namespace vn::vornalt
