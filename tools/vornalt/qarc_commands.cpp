// vornalt qarc: pack, extract, ls, cat, stat and convert.
#include <cjson/cJSON.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "progress.h"
#include "common/dir.h"
#include "common/free_deleter.h"
#include "vornaltcore/package.h"

namespace vn::vornalt {
namespace {

// Closes a package handle when its UniqueHandle goes out of scope, so every return path of the
// commands releases it.
struct HandleCloser {
  void operator()(QarcHandle *h) const { vn_sdkcore_business_close(h); }
};
using UniqueHandle = std::unique_ptr<QarcHandle, HandleCloser>;

struct JsonDeleter {
  void operator()(cJSON *j) const { cJSON_Delete(j); }
};
using UniqueJson = std::unique_ptr<cJSON, JsonDeleter>;

constexpr CommandHelp kQarcHelp{
    "vornalt qarc SUBCOMMAND [ARGS...]",
    "\n"
    "Subcommands:\n"
    "  pack DIR OUT.qarc        pack a directory tree into a package\n"
    "  extract PKG DIR          recreate a package's tree under DIR\n"
    "  ls PKG [PATH]            list the tree (or PATH) with sizes; --json prints the index\n"
    "  cat PKG PATH             write a file entry to standard output\n"
    "  stat PKG PATH            type and size of an entry\n"
    "  convert PLAIN.qarc OUT   turn a package with a plain JSON index into one\n"
    "                           with an encrypted index\n"};

// Why a package cannot be opened: the library only says that it cannot.
std::string open_failure_words(const std::string &path) {
  // The checks are repeated in order to find a reason. A failing stat gives errno's words, then a
  // directory or a non-regular file is named. Next comes whether the file opens for reading. Only
  // when all of these pass is the content itself blamed.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno_words(errno);
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  // Not blocking: whatever is there now is not waited on.
  if (!common::open_read(path.c_str()).ok()) return errno_words(errno);
  return "not a qarc package, or its index cannot be decrypted or parsed";
}

// On failure the line is already printed and the handle is empty, so callers just return
// kExitFailure.
UniqueHandle open_package(const std::string &path) {
  UniqueHandle h(vn_sdkcore_business_open(path.c_str()));
  if (!h) fail(path, open_failure_words(path));
  return h;
}

// In the index JSON a directory is any entry object with a "files" member. Every other entry is
// treated as a file.
bool is_dir_entry(const cJSON *entry) {
  return cJSON_GetObjectItemCaseSensitive(entry, "files") != nullptr;
}

// A size that is missing, not a number or negative counts as 0. Otherwise the double is truncated
// to an integer.
uint64_t entry_size(const cJSON *entry) {
  const cJSON *size = cJSON_GetObjectItemCaseSensitive(entry, "size");
  if (!cJSON_IsNumber(size) || size->valuedouble < 0) return 0;
  return static_cast<uint64_t>(size->valuedouble);
}

// Totals filled either from a package index (count_index) or from the disk (count_tree). They feed
// the progress labels, the pack and extract summaries and the ls footer.
struct TreeCount {
  uint64_t files = 0;
  uint64_t dirs = 0;
  uint64_t bytes = 0;
};

// Walks the "files" children through cJSON's child/next links and recurses into each directory
// entry, counting it. The node passed in is not counted itself. For example, a root holding one
// directory with files of 10 and 5 bytes gives dirs 1, files 2, bytes 15.
void count_index(const cJSON *dir, TreeCount &count) {
  const cJSON *files = cJSON_GetObjectItemCaseSensitive(dir, "files");
  for (const cJSON *e = files != nullptr ? files->child : nullptr; e != nullptr; e = e->next) {
    if (is_dir_entry(e)) {
      ++count.dirs;
      count_index(e, count);
    } else {
      ++count.files;
      count.bytes += entry_size(e);
    }
  }
}

// The tree as packing sees it: links followed, a link back to an ancestor
// left empty.
void count_tree(const std::string &dir, TreeCount &count,
                std::vector<std::pair<dev_t, ino_t>> &ancestors) {
  // A directory that cannot be opened, and an entry whose stat fails, are skipped without a
  // message, since the count only labels progress. stat follows links, so a linked directory is
  // entered unless its (device, inode) is on the ancestors stack. Such a loop still counts as a
  // directory but is not descended. The id is pushed before recursing and popped after, so only
  // the current path is checked; a directory reached twice through sibling links is counted twice.
  common::Dir d(::opendir(dir.c_str()));
  if (!d) return;
  while (const dirent *ent = ::readdir(d.get())) {
    std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    std::string full = dir + "/" + ent->d_name;
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      ++count.dirs;
      std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
      bool loop = false;
      for (const auto &a : ancestors) loop = loop || a == id;
      if (loop) continue;
      ancestors.push_back(id);
      count_tree(full, count, ancestors);
      ancestors.pop_back();
    } else {
      ++count.files;
      count.bytes += static_cast<uint64_t>(st.st_size);
    }
  }
}

// The root's own id starts the ancestor stack, so a link back to DIR is caught at the first level.
// If stat on the root fails, the stack starts empty.
TreeCount count_source(const std::string &dir) {
  TreeCount count;
  std::vector<std::pair<dev_t, ino_t>> ancestors;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) ancestors.emplace_back(st.st_dev, st.st_ino);
  count_tree(dir, count, ancestors);
  return count;
}

// plural(1, "file", "files") gives "1 file"; plural(0, ...) gives "0 files".
std::string plural(uint64_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

constexpr OptionSpec kQuietOnly[] = {{"--quiet", false, "-q"}};

// DIR must be a directory before the library is called. The tree is walked up front only when
// progress will be shown, for the label and the summary. The Progress lives in its own block, so
// its status line is erased before any failure or summary line is printed.
int cmd_pack(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc pack [--quiet] DIR OUT.qarc",
      "\nPack the tree under DIR into the package OUT.qarc (encrypted index).\n"
      "Symbolic links are followed. OUT is written through a temporary file and\n"
      "replaced only on success.\n"
      "  -q, --quiet   no progress or summary on a terminal\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, kQuietOnly, help, 2, 2, a)) return *exit_code;
  const std::string &src = a.positional[0];
  const std::string &dest = a.positional[1];
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return fail(src, errno_words(errno));
  if (!S_ISDIR(st.st_mode)) return fail(src, "not a directory");

  bool show = Progress::enabled_for_terminal(a.has("--quiet"));
  TreeCount count;
  if (show) count = count_source(src);
  int32_t rc;
  {
    Progress progress(show, "packing " + plural(count.files, "file", "files"));
    rc = vn_sdkcore_business_pack_all_progress(src.c_str(), dest.c_str(), progress.callback(),
                                               progress.user());
  }
  // The library's open failure covers both an empty tree and a file or destination that cannot be
  // opened. The tree is counted here, if not counted already, to tell the two apart.
  if (rc == VN_QARC_ERR_OPEN) {
    if (!show) count = count_source(src);
    if (count.files == 0) return fail(src, "the tree holds no file: nothing to pack");
    return fail(dest, "cannot be created, or a file under " + src + " cannot be opened");
  }
  if (rc == VN_QARC_ERR_READ) return fail(src, "a file changed size while it was packed");
  if (rc == VN_QARC_ERR_TOO_DEEP) {
    return fail(src, "directories nest more than " + std::to_string(VN_QARC_MAX_DEPTH) +
                         " levels deep, deeper than a package may hold");
  }
  if (rc != VN_QARC_OK) return fail(dest, qarc_status_words(rc));
  if (show) {
    std::fprintf(stderr, "packed %s (%s) into %s\n", plural(count.files, "file", "files").c_str(),
                 human_size(count.bytes).c_str(), escaped_name(dest).c_str());
  }
  return kExitOk;
}

// The file count for the label comes from the package's own index. It is parsed inside a block, so
// the JSON text and tree are freed before extraction. If the index text cannot be fetched or
// parsed, the count stays 0 and extraction still runs.
int cmd_extract(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc extract [--quiet] PKG DIR",
      "\nRecreate the tree of the package PKG under the directory DIR (created if\n"
      "missing). Entry names that would leave DIR are refused.\n"
      "  -q, --quiet   no progress or summary on a terminal\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, kQuietOnly, help, 2, 2, a)) return *exit_code;
  const std::string &pkg = a.positional[0];
  const std::string &dest = a.positional[1];
  bool show = Progress::enabled_for_terminal(a.has("--quiet"));
  TreeCount count;
  UniqueHandle h = open_package(pkg);
  if (!h) return kExitFailure;
  {
    common::MallocPtr<char> json(vn_sdkcore_business_get_fs_json(h.get(), ""));
    UniqueJson root(json ? cJSON_Parse(json.get()) : nullptr);
    if (root) count_index(root.get(), count);
  }
  int32_t rc;
  {
    Progress progress(show, "extracting " + plural(count.files, "file", "files"));
    rc = vn_sdkcore_business_extract_handle_progress(h.get(), dest.c_str(), progress.callback(),
                                                     progress.user());
  }
  if (rc == VN_QARC_ERR_OPEN)
    return fail(dest,
                "a directory or file under it cannot be created (or is a symbolic link, not a "
                "regular file, or the package itself)");
  if (rc == VN_QARC_ERR_INDEX)
    return fail(pkg, "the index cannot be trusted (an entry name would leave the destination)");
  if (rc == VN_QARC_ERR_READ) {
    return fail(pkg, "cut short or damaged: an entry's content passes the end of the package "
                     "(the entries before it were extracted)");
  }
  if (rc != VN_QARC_OK) return fail(pkg, qarc_status_words(rc));
  if (show) {
    std::fprintf(stderr, "extracted %s (%s) into %s\n", plural(count.files, "file", "files").c_str(),
                 human_size(count.bytes).c_str(), escaped_name(dest).c_str());
  }
  return kExitOk;
}

// Builds the whole listing in `out` for a single write. Each line is a 12-wide right-aligned size
// (blank for a directory) and two spaces, then two spaces per depth level, then the escaped name.
// For example, a 42-byte "a.txt" at depth 1 gives ten spaces, "42", four spaces, then "a.txt". An
// entry with no key prints an empty name.
void print_tree(const cJSON *dir, int depth, std::string &out) {
  const cJSON *files = cJSON_GetObjectItemCaseSensitive(dir, "files");
  for (const cJSON *e = files != nullptr ? files->child : nullptr; e != nullptr; e = e->next) {
    char col[32];
    if (is_dir_entry(e)) {
      std::snprintf(col, sizeof col, "%12s  ", "");
    } else {
      std::snprintf(col, sizeof col, "%12llu  ", static_cast<unsigned long long>(entry_size(e)));
    }
    out += col;
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += escaped_name(e->string != nullptr ? e->string : "");
    if (is_dir_entry(e)) out += '/';
    out += '\n';
    if (is_dir_entry(e)) print_tree(e, depth + 1, out);
  }
}

// An empty PATH asks the library for the whole index. --json prints the library's text unparsed. A
// file PATH yields one line with no footer. A directory PATH lists its contents from depth 0 and
// ends with a footer such as "1 directory, 2 files, 15 bytes".
int cmd_ls(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc ls [--json] PKG [PATH]",
      "\nList the tree of the package PKG, or of the entry PATH, one entry a line:\n"
      "size in bytes (blank for a directory), then the name indented by depth;\n"
      "directories end in '/'. A summary line follows.\n"
      "  --json   print the index (or PATH's part of it) as compact JSON instead\n"};
  static constexpr OptionSpec specs[] = {{"--json", false}};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, specs, help, 1, 2, a)) return *exit_code;
  const std::string &pkg = a.positional[0];
  std::string path = a.positional.size() > 1 ? a.positional[1] : "";
  UniqueHandle h = open_package(pkg);
  if (!h) return kExitFailure;
  common::MallocPtr<char> json(vn_sdkcore_business_get_fs_json(h.get(), path.c_str()));
  if (!json) return fail(pkg, "no entry '" + path + "' in the package");
  if (a.has("--json")) return write_output(std::string(json.get()) + "\n") ? kExitOk : kExitFailure;

  UniqueJson node(cJSON_Parse(json.get()));
  if (!node) return fail(pkg, "the index cannot be parsed");
  std::string out;
  TreeCount count;
  if (!path.empty() && !is_dir_entry(node.get())) {
    char col[32];
    std::snprintf(col, sizeof col, "%12llu  ",
                  static_cast<unsigned long long>(entry_size(node.get())));
    out = std::string(col) + escaped_name(path) + "\n";
    return write_output(out) ? kExitOk : kExitFailure;
  }
  print_tree(node.get(), 0, out);
  count_index(node.get(), count);
  out += plural(count.dirs, "directory", "directories") + ", " +
         plural(count.files, "file", "files") + ", " + plural(count.bytes, "byte", "bytes") + "\n";
  return write_output(out) ? kExitOk : kExitFailure;
}

// open_entry opens the package PKG and resolves PATH in it; on failure it
// prints the failure line and returns an empty handle.
UniqueHandle open_entry(const std::string &pkg, const std::string &path, QarcStat &st) {
  // Both not-found statuses get the same wording. On any failure the line is printed and the
  // handle returned is empty, while `st` holds whatever the stat call left there.
  UniqueHandle h = open_package(pkg);
  if (!h) return h;
  int32_t rc = vn_sdkcore_business_file_stat(h.get(), path.c_str(), &st);
  if (rc == VN_QARC_ERR_NOT_FOUND || rc == VN_QARC_ERR_NO_PATH) {
    fail(pkg, "no entry '" + path + "' in the package");
    return {};
  }
  if (rc != VN_QARC_OK) {
    fail(pkg, path + ": " + qarc_status_words(rc));
    return {};
  }
  return h;
}

// Reads at increasing offsets in pieces of at most 1 MiB. A 2.5 MiB entry is read as 1 MiB, 1 MiB,
// then 0.5 MiB. The buffer is the smaller of 1 MiB and the entry size, but at least 1 byte, so an
// empty entry allocates one byte and writes nothing.
int cmd_cat(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc cat PKG PATH",
      "\nWrite the content of the file entry PATH of the package PKG to standard\n"
      "output.\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, {}, help, 2, 2, a)) return *exit_code;
  const std::string &pkg = a.positional[0];
  const std::string &path = a.positional[1];
  QarcStat st{};
  UniqueHandle h = open_entry(pkg, path, st);
  if (!h) return kExitFailure;
  if (st.mode != VN_QARC_MODE_FILE) return fail(pkg, path + ": is a directory");
  constexpr uint32_t kChunk = 1u << 20;
  std::vector<unsigned char> buf(std::min<uint32_t>(kChunk, std::max<uint32_t>(st.size, 1)));
  for (uint32_t offset = 0; offset < st.size;) {
    uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(buf.size(), st.size - offset));
    int32_t rc = vn_sdkcore_business_read(h.get(), path.c_str(), buf.data(), &len, offset);
    if (rc != VN_QARC_OK) return fail(pkg, path + ": " + qarc_status_words(rc));
    // A read that returns no bytes before the size is reached ends the loop rather than repeating
    // the same offset.
    if (len == 0) break;
    if (!write_output(buf.data(), len)) return kExitFailure;
    offset += len;
  }
  return kExitOk;
}

// Any mode other than VN_QARC_MODE_DIR is printed as "file".
int cmd_stat(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc stat PKG PATH",
      "\nPrint the path, type (file or directory) and size of the entry PATH.\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, {}, help, 2, 2, a)) return *exit_code;
  const std::string &pkg = a.positional[0];
  const std::string &path = a.positional[1];
  QarcStat st{};
  UniqueHandle h = open_entry(pkg, path, st);
  if (!h) return kExitFailure;
  std::string out = "path: " + escaped_name(path) + "\ntype: " +
                    (st.mode == VN_QARC_MODE_DIR ? "directory" : "file") +
                    "\nsize: " + std::to_string(st.size) + "\n";
  return write_output(out) ? kExitOk : kExitFailure;
}

// root_is_object is true when `path` opens as a package with an encrypted
// index whose root is a JSON object.
bool root_is_object(const std::string &path) {
  // A package that does not open yields false, so convert goes on and the library's own status
  // explains the failure.
  UniqueHandle h(vn_sdkcore_business_open(path.c_str()));
  if (!h) return false;
  common::MallocPtr<char> json(vn_sdkcore_business_get_fs_json(h.get(), ""));
  UniqueJson root(json ? cJSON_Parse(json.get()) : nullptr);
  return root && cJSON_IsObject(root.get());
}

// stat first, so a missing source is reported in errno's words. Open and write failures are blamed
// on OUT; every other status is blamed on the source.
int cmd_convert(std::span<char *const> args) {
  static constexpr CommandHelp help{
      "vornalt qarc convert PLAIN.qarc OUT.qarc",
      "\nWrite the package PLAIN.qarc, whose index is plain JSON, as an equal\n"
      "package with an encrypted index at OUT.qarc.\n"};
  ParsedArgs a;
  if (auto exit_code = parse_command(args, {}, help, 2, 2, a)) return *exit_code;
  const std::string &src = a.positional[0];
  const std::string &dest = a.positional[1];
  struct stat st {};
  if (::stat(src.c_str(), &st) != 0) return fail(src, errno_words(errno));
  // Say so plainly when the source is already what convert would make.
  if (root_is_object(src)) return fail(src, "already has an encrypted index");
  int32_t rc = vn_sdkcore_business_convert(src.c_str(), dest.c_str());
  if (rc == VN_QARC_OK) return kExitOk;
  if (rc == VN_QARC_ERR_INDEX)
    return fail(src, "the index is not a plain JSON object (already encrypted?) or cannot be trusted");
  if (rc == VN_QARC_ERR_OPEN || rc == VN_QARC_ERR_WRITE) return fail(dest, qarc_status_words(rc));
  return fail(src, qarc_status_words(rc));
}

// Subcommand names and handlers that dispatch chooses from by the first argument.
constexpr Subcommand kSubcommands[] = {
    {"pack", cmd_pack}, {"extract", cmd_extract}, {"ls", cmd_ls},
    {"cat", cmd_cat},   {"stat", cmd_stat},       {"convert", cmd_convert},
};

}  // namespace

int run_qarc(std::span<char *const> args) { return dispatch(args, kQarcHelp, kSubcommands); }

}  // namespace vn::vornalt
