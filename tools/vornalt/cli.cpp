/*
 * Shared command-line plumbing for vornalt. parse_command runs parse_args over one subcommand's
 * arguments and turns the outcome into an exit status or a go-ahead, and dispatch picks the
 * subcommand by its first argument. Failures go through fail or usage_error, which print one line
 * to standard error and return the exit status, so a caller can simply `return fail(...)`.
 * open_input and read_input fetch inputs under a size cap. write_output and write_file write whole
 * buffers, write_file through common::OutputFile and its commit. Standard output is flushed before
 * direct descriptor writes and before failure lines so that buffered text keeps its place.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fd.h"
#include "common/full_io.h"
#include "common/output_file.h"

namespace vn::vornalt {

// Returns a copy of the stored value. An option that takes no value is stored as an empty string,
// so it yields "" rather than nullopt.
std::optional<std::string> ParsedArgs::value(std::string_view name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

static void print_help(const CommandHelp &help) {
  // The views are not NUL-terminated, so each is printed with an explicit length through %.*s.
  std::printf("usage: %.*s\n%.*s", static_cast<int>(help.usage.size()), help.usage.data(),
              static_cast<int>(help.text.size()), help.text.data());
  std::fflush(stdout);
}

int usage_error(const CommandHelp &help, std::string_view message) {
  std::fprintf(stderr, "vornalt: %.*s\nusage: %.*s\n", static_cast<int>(message.size()),
               message.data(), static_cast<int>(help.usage.size()), help.usage.data());
  // The command path is the usage line up to its first option or argument.
  std::string_view cmd = help.usage;
  // end marks where the command path stops. For "vornalt qarc pack [--quiet] DIR OUT.qarc" the
  // words vornalt, qarc and pack pass, "[--quiet]" stops the scan and end is 17, so the hint reads
  // "Try 'vornalt qarc pack --help'". A word starting with '<', '-' or a capital (DIR) also stops
  // it, as does an empty word from two spaces in a row.
  size_t end = 0;
  for (size_t pos = 0; pos < cmd.size();) {
    size_t next = cmd.find(' ', pos);
    // For the last word next is npos, and npos as the count takes the rest of the string.
    std::string_view word = cmd.substr(pos, next == std::string_view::npos ? next : next - pos);
    if (word.empty() || word[0] == '[' || word[0] == '-' || word[0] == '<' ||
        (word[0] >= 'A' && word[0] <= 'Z'))
      break;
    end = pos + word.size();
    if (next == std::string_view::npos) break;
    pos = next + 1;
  }
  std::fprintf(stderr, "Try '%.*s --help' for more information.\n", static_cast<int>(end),
               cmd.data());
  return kExitUsage;
}

enum class ParseOutcome { kRun, kHelpShown, kUsageError };

static ParseOutcome parse_args(std::span<char *const> args, std::span<const OptionSpec> specs,
                               const CommandHelp &help, size_t min_pos, size_t max_pos,
                               ParsedArgs &out) {
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" is shorter than two characters and so is positional, as is everything after "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      out.positional.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      print_help(help);
      return ParseOutcome::kHelpShown;
    }
    std::string_view name = arg;
    std::optional<std::string_view> inline_value;
    // Only long options take the "--name=value" form; "-q=x" is looked up whole and so reported as
    // unknown.
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    const OptionSpec *spec = nullptr;
    // Matches by long or short name; if two specs share a name, the last one wins.
    for (const OptionSpec &s : specs)
      if (s.name == name || (!s.short_name.empty() && s.short_name == name)) spec = &s;
    if (spec == nullptr) {
      usage_error(help, "unknown option '" + std::string(arg) + "'");
      return ParseOutcome::kUsageError;
    }
    // Values are filed under the long name, so "-q" and "--quiet" set the same entry, and a
    // repeated option overwrites the earlier value.
    std::string key(spec->name);
    if (!spec->takes_value) {
      if (inline_value) {
        usage_error(help, "option '" + key + "' takes no value");
        return ParseOutcome::kUsageError;
      }
      out.options[key] = "";
    } else if (inline_value) {
      out.options[key] = std::string(*inline_value);
    } else if (i + 1 < args.size()) {
      // The next argument is taken as the value even when it starts with '-'.
      out.options[key] = args[++i];
    } else {
      usage_error(help, "option '" + key + "' needs a value");
      return ParseOutcome::kUsageError;
    }
  }
  // Counts are checked only after the whole scan, so an option error is reported before a count
  // error.
  if (out.positional.size() < min_pos) {
    usage_error(help, "missing argument");
    return ParseOutcome::kUsageError;
  }
  if (out.positional.size() > max_pos) {
    // positional[max_pos] is the first surplus argument, for example the third when max_pos is 2.
    usage_error(help, "unexpected argument '" + out.positional[max_pos] + "'");
    return ParseOutcome::kUsageError;
  }
  return ParseOutcome::kRun;
}

std::optional<int> parse_command(std::span<char *const> args, std::span<const OptionSpec> specs,
                                 const CommandHelp &help, size_t min_pos, size_t max_pos,
                                 ParsedArgs &out) {
  switch (parse_args(args, specs, help, min_pos, max_pos, out)) {
    case ParseOutcome::kHelpShown: return kExitOk;
    case ParseOutcome::kUsageError: return kExitUsage;
    case ParseOutcome::kRun: break;
  }
  return std::nullopt;
}

int dispatch(std::span<char *const> args, const CommandHelp &help,
             std::span<const Subcommand> subcommands) {
  if (args.empty()) return usage_error(help, "missing subcommand");
  std::string_view name = args[0];
  // The bare word "help" is accepted here, but parse_command does not accept it.
  if (name == "--help" || name == "-h" || name == "help") {
    print_help(help);
    return kExitOk;
  }
  for (const Subcommand &sub : subcommands)
    if (sub.name == name) return sub.run(args.subspan(1));
  if (name.starts_with("-")) return usage_error(help, "unknown option '" + std::string(name) + "'");
  return usage_error(help, "unknown subcommand '" + std::string(name) + "'");
}

int fail(std::string_view what, std::string_view reason) {
  // Flushing first keeps text already printed to standard output ahead of the failure line when
  // both go to the same place.
  std::fflush(stdout);
  // What failed may name a file or an entry of a hostile package.
  const std::string w = escaped_name(what), r = escaped_name(reason);
  std::fprintf(stderr, "vornalt: %s: %s\n", w.c_str(), r.c_str());
  return kExitFailure;
}

std::string errno_words(int err) {
  std::string words = std::strerror(err);
  // Lower-cases the first letter only when the second is not also a capital, so "No such file or
  // directory" becomes "no such file or directory", while an opening word in capitals is kept.
  if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z' &&
      !(words.size() > 1 && words[1] >= 'A' && words[1] <= 'Z'))
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  return words;
}

std::string display_name(std::string_view path) {
  return path == "-" ? std::string("standard input") : std::string(path);
}

std::optional<int> open_input(const std::string &path, common::Fd &owned, uint64_t *size) {
  // Standard input skips the stat checks below, so neither refusal applies to it and `size` is
  // left untouched.
  if (path == "-") return STDIN_FILENO;
  owned = common::open_read(path.c_str());
  if (!owned.ok()) {
    fail(path, errno == ENXIO ? "a FIFO with no writer" : errno_words(errno));
    return std::nullopt;
  }
  struct stat st {};
  // If fstat fails, the descriptor is still returned, just without the directory check or a size.
  if (::fstat(owned.get(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      fail(path, "is a directory");
      return std::nullopt;
    }
    // Only regular files report a size. For pipes and devices the caller's value stays; read_input
    // starts it at 0, so the early check passes and the read loop does the counting.
    if (size != nullptr && S_ISREG(st.st_mode)) *size = static_cast<uint64_t>(st.st_size);
  }
  return owned.get();
}

std::optional<std::vector<unsigned char>> read_input(const std::string &path, uint64_t limit,
                                                     std::string_view limit_reason) {
  common::Fd owned;
  uint64_t size = 0;
  const std::optional<int> opened = open_input(path, owned, &size);
  if (!opened) return std::nullopt;
  const int fd = *opened;
  if (size > limit) {
    fail(path, limit_reason);
    return std::nullopt;
  }
  std::vector<unsigned char> data;
  size_t used = 0;
  for (;;) {
    // The buffer grows by 64 KiB while under 1 MiB and by doubling after that. At used 65536 with
    // no room left it becomes 131072; at used 1 MiB it becomes 2 MiB.
    if (data.size() - used < 65536) data.resize(used + (used < (1u << 20) ? 65536 : used));
    // One byte past the limit is enough to refuse the input.
    const size_t room = data.size() - used;
    // Example: with limit 4096, used 0 and room 65536, want is 4097. If all 4097 bytes arrive,
    // used exceeds the limit and the input is refused without reading further.
    const size_t want = limit - used < room ? static_cast<size_t>(limit - used) + 1 : room;
    const size_t got = common::read_full(fd, data.data() + used, want);
    // read_full also returns a short count at the end of input. A short count with errno set is
    // taken as a read failure, and one without errno as the end.
    if (got < want && errno != 0) {
      fail(display_name(path), errno_words(errno));
      return std::nullopt;
    }
    used += got;
    if (used > limit) {
      fail(display_name(path), limit_reason);
      return std::nullopt;
    }
    if (got < want) break;  // the end of the input
  }
  data.resize(used);
  return data;
}

static bool write_fd(int fd, const void *data, size_t len, std::string_view name) {
  if (common::write_full(fd, data, len) == len) return true;
  fail(name, errno_words(errno));
  return false;
}

bool write_output(const void *data, size_t len) {
  // Bytes written here bypass stdio, so text printed earlier with printf is flushed ahead of them.
  std::fflush(stdout);
  return write_fd(STDOUT_FILENO, data, len, "standard output");
}

bool write_output(std::string_view text) { return write_output(text.data(), text.size()); }

bool write_file(const std::string &path, const void *data, size_t len, unsigned mode) {
  if (path == "-") return write_output(data, len);
  // Whole or absent: a failed write (a full disk) leaves no part-written
  // file, and an existing one as it was.
  common::OutputFile out;
  if (!out.open(path.c_str(), ".vornalt-", {.follow_links = true, .allow_streams = true, .mode = mode})) {
    // ENXIO and EEXIST from the open get fixed wordings; any other errno uses the system's text.
    const char *why = errno == ENXIO    ? "a FIFO with no reader"
                      : errno == EEXIST ? "not a regular file"
                                        : nullptr;
    // fail always returns kExitFailure, so comparing it with kExitOk prints the line and yields
    // false in one expression.
    return fail(path, why != nullptr ? why : errno_words(errno)) == kExitOk;
  }
  if (!write_fd(out.fd(), data, len, path)) return false;
  if (!out.commit()) return fail(path, errno_words(errno)) == kExitOk;
  return true;
}

std::string human_size(uint64_t bytes) {
  static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  // Counts under 1024 are exact integers such as "512 B"; larger ones get one decimal, so 1536
  // gives "1.5 KiB".
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double v = static_cast<double>(bytes);
  size_t u = 0;
  // TiB is the largest unit, so 2^50 bytes prints as "1024.0 TiB".
  while (v >= 1024 && u + 1 < std::size(units)) {
    v /= 1024;
    ++u;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
  return buf;
}

}  // namespace vn::vornalt
