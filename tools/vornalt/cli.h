// Shared pieces of the vornalt command-line tool: argument parsing, failure
// lines, whole-input reading and output writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"

namespace vn::vornalt {

// Exit statuses: a failed operation (or a signature that does not verify)
// gives 1, a command line that cannot be understood gives 2.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The library's interfaces take 32-bit lengths.
inline constexpr uint64_t kMaxU32 = 0xFFFFFFFFu;

struct OptionSpec {
  std::string_view name;  // "--quiet"
  bool takes_value;
  std::string_view short_name = {};  // "-q"
};

struct CommandHelp {
  std::string_view usage;  // "vornalt qarc pack [--quiet] DIR OUT.qarc"
  std::string_view text;   // the rest of the --help page
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;

  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> value(std::string_view name) const;
};

// parse_command reads a command's arguments against `specs` ("--name
// value", "--name=value", "--" ends the options, "-" is a positional
// argument) into `out`. --help / -h prints the help page; an unknown option
// or a positional count outside [min_pos, max_pos] prints the usage line.
// Returns nullopt when the command is to run, otherwise the status it exits
// with (kExitOk after the help page, kExitUsage after a usage error).
std::optional<int> parse_command(std::span<char *const> args, std::span<const OptionSpec> specs,
                                 const CommandHelp &help, size_t min_pos, size_t max_pos,
                                 ParsedArgs &out);

// usage_error prints "vornalt: MESSAGE", the usage line and a pointer to
// --help on standard error; returns kExitUsage.
int usage_error(const CommandHelp &help, std::string_view message);

// fail prints the one failure line "vornalt: WHAT: REASON" on standard
// error (both escaped as escaped_name does) and returns kExitFailure.
int fail(std::string_view what, std::string_view reason);

// errno_words is strerror(err) with the first letter in lower case.
std::string errno_words(int err);

// escaped_name is `name` fit for a terminal, as `ls -b` shows names: a
// control character becomes a C escape (\n, \t, ...) or three octal digits
// (\033), as does a byte of no well-formed printable UTF-8 character, and a
// backslash is doubled. Every name from a package, and every failure line,
// goes through it.
std::string escaped_name(std::string_view name);

// display_name is how an input or output path is named in messages.
std::string display_name(std::string_view path);

// open_input gives the descriptor of the input `path`: standard input for
// "-", else the file opened for reading and kept in `owned`; a directory,
// and a FIFO with no writer (never waited on), are refused. When `size` is given it receives the size of a regular file
// (else it is left as it is). On failure it returns nullopt after printing
// the failure line.
std::optional<int> open_input(const std::string &path, common::Fd &owned,
                              uint64_t *size = nullptr);

// read_input reads the whole file at `path` ("-": standard input) when it
// holds at most `limit` bytes. On failure it returns nullopt after printing
// the failure line.
std::optional<std::vector<unsigned char>> read_input(const std::string &path, uint64_t limit,
                                                     std::string_view limit_reason);

// write_output writes all bytes to standard output; false after printing
// the failure line.
bool write_output(const void *data, size_t len);
bool write_output(std::string_view text);

// write_file writes all bytes to `path` ("-": standard output) whole or not
// at all: a new file with the permission bits `mode` (under the umask)
// takes the place of what was there only once complete (a FIFO with a
// reader or a device is written directly). False after printing the failure
// line.
bool write_file(const std::string &path, const void *data, size_t len, unsigned mode = 0666);

// human_size formats a byte count as "1.5 MiB".
std::string human_size(uint64_t bytes);

// Status words of each family of the library.
std::string qarc_status_words(int32_t status);
std::string codec_status_words(int32_t status);
std::string sm2_status_words(int32_t status);
std::string zstd_status_words(int32_t status);

// A command group: "vornalt GROUP SUBCOMMAND ...".
struct Subcommand {
  std::string_view name;
  int (*run)(std::span<char *const> args);
};
int dispatch(std::span<char *const> args, const CommandHelp &help,
             std::span<const Subcommand> subcommands);

// Command groups.
int run_qarc(std::span<char *const> args);
int run_zstd(std::span<char *const> args);
int run_digest(std::span<char *const> args);
int run_content(std::span<char *const> args);
int run_sm2(std::span<char *const> args);

}  // namespace vn::vornalt
