// vornalt: make and inspect qarc packages, decompress Zstandard data, and
// run the library's digests, content codec and SM2 operations from a shell.
#include <cstdio>
#include <exception>
#include <new>
#include <span>
#include <string_view>

#include "cli.h"
#include "vornaltcore/module.h"

namespace vn::vornalt {
namespace {

// Usage line and command list printed by --help, -h and help, and handed to usage_error when the
// command is missing or unknown.
constexpr CommandHelp kHelp{
    "vornalt [--version] COMMAND [ARGS...]",
    "\n"
    "Commands:\n"
    "  qarc     pack, extract, list, read and convert qarc packages\n"
    "  zstd     decompress Zstandard data into a file\n"
    "  digest   SM3 or SHA-256 digest of a file or standard input\n"
    "  content  encode or decode content text (SM4 or AES, built-in or own key)\n"
    "  sm2      SM2 keys, signatures and encryption\n"
    "\n"
    "Every command and subcommand takes --help. Exit status: 0 success,\n"
    "1 failure (one line on standard error says what and why), 2 usage error.\n"};

// len starts at 255 so one byte of the zeroed buffer stays free; when vn_sdkcore_info reports a
// nonzero status len becomes 0, and the line prints with empty parentheses instead of whatever the
// call left in the buffer. The %.*s bound means the record needs no terminating NUL.
int print_version() {
  char record[256] = {};
  uint32_t len = sizeof record - 1;
  if (vn_sdkcore_info(record, &len) != 0) len = 0;
  std::printf("vornalt %s (%.*s)\n", __VORNALT_LIBSDKCORE_VERSION__, static_cast<int>(len),
              record);
  return kExitOk;
}

// args holds the words after the program name. The first word is compared exactly: help and
// version are checked before the commands, each command gets the remaining words, and an unmatched
// word starting with '-' is reported as an unknown option rather than an unknown command.
int run(std::span<char *const> args) {
  if (args.empty()) return usage_error(kHelp, "missing command");
  std::string_view cmd = args[0];
  std::span<char *const> rest = args.subspan(1);
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::printf("usage: %.*s\n%.*s", static_cast<int>(kHelp.usage.size()), kHelp.usage.data(),
                static_cast<int>(kHelp.text.size()), kHelp.text.data());
    return kExitOk;
  }
  if (cmd == "--version" || cmd == "-V") return print_version();
  if (cmd == "qarc") return run_qarc(rest);
  if (cmd == "zstd") return run_zstd(rest);
  if (cmd == "digest") return run_digest(rest);
  if (cmd == "content") return run_content(rest);
  if (cmd == "sm2") return run_sm2(rest);
  if (cmd.starts_with("-")) return usage_error(kHelp, "unknown option '" + std::string(cmd) + "'");
  return usage_error(kHelp, "unknown command '" + std::string(cmd) + "'");
}

}  // namespace
}  // namespace vn::vornalt

// argc can be 0, so the span length is clamped to zero instead of wrapping. An exception escaping
// any command ends with one line on standard error and kExitFailure. bad_alloc is caught before
// std::exception because it derives from it and gets its own wording.
int main(int argc, char **argv) {
  try {
    return vn::vornalt::run(std::span<char *const>(argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)));
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "vornalt: out of memory\n");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "vornalt: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "vornalt: unexpected failure\n");
  }
  return vn::vornalt::kExitFailure;
}
