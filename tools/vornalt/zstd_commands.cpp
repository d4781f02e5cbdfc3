// vornalt zstd: Zstandard decompression into a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "common/fd.h"
#include "common/make_parent_dirs.h"
#include "common/output_file.h"
#include "progress.h"
#include "vornaltcore/decompress.h"

namespace vn::vornalt {
namespace {

constexpr CommandHelp kZstdHelp{
    "vornalt zstd SUBCOMMAND [ARGS...]",
    "\n"
    "Subcommands:\n"
    "  decompress IN OUT   decompress IN ('-': standard input) into OUT\n"
    "                      ('-': standard output)\n"};

struct StreamEnder {
  void operator()(DecompressStream *s) const { vn_sdkcore_business_decompress_stream_end(s); }
};
using UniqueStream = std::unique_ptr<DecompressStream, StreamEnder>;

// The library decompresses into a named file; standard output is reached
// through its name.
std::string output_path(const std::string &out) { return out == "-" ? "/dev/stdout" : out; }
std::string output_name(const std::string &out) {
  return out == "-" ? "standard output" : out;
}

// Why OUT cannot be written, from the errno of common::OutputFile::open.
std::string output_failure_words(int err) {
  if (err == ENXIO) return "a FIFO with no reader";
  if (err == EEXIST) return "not a regular file";
  return errno_words(err);
}

int decompress_stdin(const std::string &out) {
  // Whole or absent, as from a file: the stream writes a new file that
  // takes OUT's place only once the input ended well (reached through its
  // descriptor: it may have no name yet).
  common::OutputFile file;
  std::string stream_path = output_path(out);
  if (out != "-") {
    common::make_parent_dirs(out.c_str());
    if (!file.open(out.c_str(), ".vornalt-", {.follow_links = true, .allow_streams = true}))
      return fail(out, output_failure_words(errno));
    stream_path = "/proc/self/fd/" + std::to_string(file.fd());
  }
  UniqueStream stream(vn_sdkcore_business_decompress_stream_start(stream_path.c_str()));
  if (!stream) return fail(output_name(out), "cannot be opened for writing");
  std::vector<uint8_t> buf(128 * 1024);
  bool any = false;
  for (;;) {
    ssize_t got = ::read(STDIN_FILENO, buf.data(), buf.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("standard input", errno_words(errno));
    }
    if (got == 0) break;
    any = true;
    int32_t rc = vn_sdkcore_business_decompress_stream_update(stream.get(), buf.data(),
                                                              static_cast<uint64_t>(got));
    if (rc == VN_DECOMPRESS_ERR_WRITE) return fail(output_name(out), zstd_status_words(rc));
    if (rc != VN_DECOMPRESS_OK) return fail("standard input", zstd_status_words(rc));
  }
  if (!any) return fail("standard input", zstd_status_words(VN_DECOMPRESS_ERR_TRUNCATED));
  // End reports what the updates could not: a last frame cut short, or
  // output lost after the last update.
  int32_t rc = vn_sdkcore_business_decompress_stream_end(stream.release());
  if (rc == VN_DECOMPRESS_ERR_WRITE) return fail(output_name(out), zstd_status_words(rc));
  if (rc != VN_DECOMPRESS_OK) return fail("standard input", zstd_status_words(rc));
  if (out != "-" && !file.commit()) return fail(out, errno_words(errno));
  return kExitOk;
}

constexpr OptionSpec kQuietOnly[] = {{"--quiet", false, "-q"}};

int cmd_decompress(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt zstd decompress [--quiet] IN OUT",
      "\nDecompress the Zstandard file IN into the file OUT (created or\n"
      "truncated, with missing parent directories). IN '-' reads standard input\n"
      "piece by piece; OUT '-' writes standard output. Several frames in a row\n"
      "decode one after the other. The input must end with a complete frame; one\n"
      "cut inside a frame fails. OUT is written whole or not at all: a new file\n"
      "takes its place only once complete, so a failure leaves OUT as it was (a\n"
      "FIFO or a device is written directly). OUT may not be IN itself. A long\n"
      "run from a file shows its progress on a terminal.\n"
      "\nOptions:\n"
      "  -q, --quiet   no progress on a terminal\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, kQuietOnly, help, 2, 2, a)) return *exit_code;
  const std::string &in = a.positional[0];
  const std::string &out = a.positional[1];
  if (in == "-") return decompress_stdin(out);
  {
    const common::Fd probe = common::open_read(in.c_str());
    if (!probe.ok()) return fail(in, errno == ENXIO ? "a FIFO with no writer" : errno_words(errno));
    // The library refuses it as an output it cannot open; say why.
    struct stat in_st {}, out_st {};
    if (::fstat(probe.get(), &in_st) == 0 && ::stat(output_path(out).c_str(), &out_st) == 0 &&
        in_st.st_dev == out_st.st_dev && in_st.st_ino == out_st.st_ino)
      return fail(output_name(out), "is the input file itself");
  }

  // The status line would mix with output written to the same terminal.
  const bool show = Progress::enabled_for_terminal(a.has("--quiet")) &&
                    !(out == "-" && ::isatty(STDOUT_FILENO) == 1);
  int32_t rc;
  {
    Progress progress(show, "decompressing " + in);
    rc = vn_sdkcore_business_decompress_stream_progress(
        in.c_str(), output_path(out).c_str(), progress.callback(), progress.user());
  }
  if (rc == VN_DECOMPRESS_OK) return kExitOk;
  if (rc == VN_DECOMPRESS_ERR_OPEN) return fail(output_name(out), "cannot be opened for writing");
  if (rc == VN_DECOMPRESS_ERR_WRITE) return fail(output_name(out), zstd_status_words(rc));
  return fail(in, zstd_status_words(rc));
}

constexpr Subcommand kSubcommands[] = {{"decompress", cmd_decompress}};

}  // namespace

int run_zstd(std::span<char *const> args) { return dispatch(args, kZstdHelp, kSubcommands); }

}  // namespace vn::vornalt
