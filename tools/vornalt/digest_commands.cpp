// vornalt digest: SM3 and SHA-256 of files or standard input, of any size:
// the input is read in fixed-size pieces through the library's digest
// steps.
#include <string>

#include "cli.h"
#include "input_digest.h"
#include "text_forms.h"
#include "vornaltcore/crypto.h"

namespace vn::vornalt {
namespace {

// Runs one digest subcommand. It has no options and takes any number of inputs; none means
// standard input.
int run_digest_with(std::span<char *const> args, uint32_t algorithm, const CommandHelp &help) {
  ParsedArgs a;
  if (auto exit_code = parse_command(args, {}, help, 0, SIZE_MAX, a)) return *exit_code;
  if (a.positional.empty()) a.positional.emplace_back("-");
  int status = kExitOk;
  // A failing input sets exit status 1, but the remaining inputs are still hashed; digest_input
  // prints its failure line.
  for (const std::string &name : a.positional) {
    auto digest = digest_input(name, algorithm);
    if (!digest) {
      status = kExitFailure;
      continue;
    }
    // Each line is the hex digest, two spaces and the name as given. A failed write to standard
    // output ends the run at once.
    if (!write_output(hex_encode(Bytes(digest->begin(), digest->end())) + "  " + name + "\n"))
      return kExitFailure;
  }
  return status;
}

constexpr const char *kDigestText =
    "\nPrint the digest of each FILE ('-' or none: standard input) as 64 lowercase\n"
    "hexadecimal digits, two spaces and the name, one line per file. Inputs of\n"
    "any size are read in pieces.\n";

// Both subcommands share the help body; only the usage line and the algorithm differ.
int cmd_sm3(std::span<char *const> args) {
  static constexpr CommandHelp help{"vornalt digest sm3 [FILE|-]...", kDigestText};
  return run_digest_with(args, VN_DIGEST_SM3, help);
}

int cmd_sha256(std::span<char *const> args) {
  static constexpr CommandHelp help{"vornalt digest sha256 [FILE|-]...", kDigestText};
  return run_digest_with(args, VN_DIGEST_SHA256, help);
}

constexpr CommandHelp kDigestHelp{
    "vornalt digest sm3|sha256 [FILE|-]...",
    "\n"
    "Subcommands:\n"
    "  sm3      SM3 (GB/T 32905) digest\n"
    "  sha256   SHA-256 (FIPS 180-4) digest\n"};

constexpr Subcommand kSubcommands[] = {{"sm3", cmd_sm3}, {"sha256", cmd_sha256}};

}  // namespace

int run_digest(std::span<char *const> args) { return dispatch(args, kDigestHelp, kSubcommands); }

}  // namespace vn::vornalt
