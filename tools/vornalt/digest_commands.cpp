// vornalt digest: SM3 and SHA-256 of files or standard input.
//
// The digest exports take the whole message as one buffer with a 32-bit
// length, so a message of 4 GiB or more is refused with a clear line rather
// than digested in part. Files are mapped, not copied.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "cli.h"
#include "common/fd.h"
#include "vornaltcore/crypto.h"

namespace vn::vornalt {
namespace {

using DigestFn = int32_t (*)(const unsigned char *, uint32_t, unsigned char *, uint32_t *);

constexpr std::string_view kTooLarge =
    "too large to digest: the library's digest takes at most 4294967295 bytes";

class Mapping {
 public:
  Mapping(void *addr, size_t len) : addr_(addr), len_(len) {}
  Mapping(const Mapping &) = delete;
  Mapping &operator=(const Mapping &) = delete;
  ~Mapping() {
    if (addr_ != MAP_FAILED && len_ > 0) ::munmap(addr_, len_);
  }
  const unsigned char *data() const { return static_cast<const unsigned char *>(addr_); }

 private:
  void *addr_;
  size_t len_;
};

bool digest_buffer(DigestFn fn, const unsigned char *data, uint64_t len, const std::string &name,
                   std::string &out) {
  static const unsigned char kEmpty = 0;
  unsigned char hex[65] = {};
  uint32_t hex_len = sizeof hex;
  int32_t rc = fn(len == 0 ? &kEmpty : data, static_cast<uint32_t>(len), hex, &hex_len);
  if (rc != VN_CODEC_OK) {
    fail(display_name(name), codec_status_words(rc));
    return false;
  }
  out.append(reinterpret_cast<const char *>(hex), hex_len);
  out += "  " + name + "\n";
  return true;
}

bool digest_one(DigestFn fn, const std::string &name, std::string &out) {
  if (name != "-") {
    const common::Fd fd = common::open_read(name.c_str());
    if (!fd.ok()) return fail(name, errno_words(errno)) == kExitOk;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fail(name, errno_words(errno)) == kExitOk;
    if (S_ISDIR(st.st_mode)) return fail(name, "is a directory") == kExitOk;
    if (S_ISREG(st.st_mode)) {
      uint64_t size = static_cast<uint64_t>(st.st_size);
      if (size > kMaxU32) return fail(name, kTooLarge) == kExitOk;
      if (size == 0) return digest_buffer(fn, nullptr, 0, name, out);
      Mapping map(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0), size);
      if (map.data() != MAP_FAILED) return digest_buffer(fn, map.data(), size, name, out);
      // Not mappable: fall back to reading.
    }
  }
  auto data = read_input(name, kMaxU32, kTooLarge);
  if (!data) return false;
  return digest_buffer(fn, data->data(), data->size(), name, out);
}

int run_digest_with(std::span<char *const> args, DigestFn fn, const CommandHelp &help) {
  ParsedArgs a;
  if (auto exit_code = parse_command(args, {}, help, 0, SIZE_MAX, a)) return *exit_code;
  if (a.positional.empty()) a.positional.emplace_back("-");
  int status = kExitOk;
  for (const std::string &name : a.positional) {
    std::string line;
    if (!digest_one(fn, name, line)) {
      status = kExitFailure;
      continue;
    }
    if (!write_output(line)) return kExitFailure;
  }
  return status;
}

constexpr const char *kDigestText =
    "\nPrint the digest of each FILE ('-' or none: standard input) as 64 lowercase\n"
    "hexadecimal digits, two spaces and the name, one line per file.\n"
    "Messages of 4 GiB or more are refused.\n";

int cmd_sm3(std::span<char *const> args) {
  static constexpr CommandHelp help{"vornalt digest sm3 [FILE|-]...", kDigestText};
  return run_digest_with(args, vn_sdkcore_message_digest, help);
}

int cmd_sha256(std::span<char *const> args) {
  static constexpr CommandHelp help{"vornalt digest sha256 [FILE|-]...", kDigestText};
  return run_digest_with(args, vn_sdkcore_message_digest_sha256, help);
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
