// Fuzzes the package reader and extractor with untrusted package files.
//
// Each input is tried twice: as the package file itself (its index is then
// usually refused by the codec), and as a package whose index is plain JSON,
// re-encrypted here under the content key, so that arbitrary index trees
// reach path resolution, reads and extraction. Every read goes into a buffer
// of the exact capacity followed by guard bytes; every extraction goes into
// a fresh directory that must afterwards hold nothing but what the
// extraction may create (directories and regular files), with nothing left
// beside it, each file holding exactly what the read functions return for
// its name (a file of an entry that failed is never left). The same bytes are
// also placed between foreign bytes in a larger file and opened by
// descriptor range: every answer, and the tree its extraction writes, must
// equal the path-opened package's, so that no byte outside the range is
// ever read.
//
// Seed corpus: the packages of tests/data/package (both index forms).
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "package/qarc_internal.h"
#include "vornaltcore/package.h"

namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr std::size_t kGuardLen = 16;
constexpr std::size_t kMaxNames = 64;

constexpr char kStem[] = "vn_fuzz_qarc_";
const std::string &scratch() { return fuzz_support::scratch_dir<kStem>(); }

void write_whole(const std::string &path, const std::string &bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t k = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (k <= 0) std::abort();
    done += static_cast<std::size_t>(k);
  }
  ::close(fd);
}

uint32_t le32(const std::string &s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Reads the input as a package with a plain index and writes the same
// package with its index encrypted; empty when the input has no such form.
std::string with_encrypted_index(const std::string &in) {
  if (in.size() < 16) return {};
  const uint32_t header_size = le32(in, 4);
  if (header_size < 8 || header_size - 8u > in.size() - 16) return {};
  const std::string plain = in.substr(16, header_size - 8u);
  std::string enc;
  if (!vn::qarc::encrypt_index_checked(plain, enc)) return {};
  unsigned char pre[16];
  vn::qarc::put_preamble(pre, static_cast<uint32_t>(enc.size()));
  return std::string(reinterpret_cast<char *>(pre), 16) + enc + in.substr(16 + plain.size());
}

// Entry paths found in the index listing, depth first, at most kMaxNames.
void collect_names(const cJSON *files, const std::string &prefix, std::vector<std::string> &out) {
  if (!cJSON_IsObject(files)) return;
  for (const cJSON *m = files->child; m != nullptr && out.size() < kMaxNames; m = m->next) {
    if (m->string == nullptr) continue;
    const std::string path = prefix + m->string;
    out.push_back(path);
    collect_names(cJSON_GetObjectItemCaseSensitive(m, "files"), path + "/", out);
  }
}

void check_read(QarcHandle *h, const char *path, uint32_t capacity, uint32_t offset) {
  std::vector<unsigned char> buf(capacity + kGuardLen, kGuard);
  uint32_t len = capacity;
  const int32_t rc = vn_sdkcore_business_read(h, path, buf.data(), &len, offset);
  if (rc == VN_QARC_OK && len > capacity) std::abort();
  for (std::size_t i = capacity; i < buf.size(); ++i) {
    if (buf[i] != kGuard) std::abort();
  }
}

void probe_entry(QarcHandle *h, const char *path) {
  QarcStat st{0xDEADBEEF, 0xDEADBEEF};
  const int32_t rc = vn_sdkcore_business_file_stat(h, path, &st);
  if (rc == VN_QARC_OK && st.mode != VN_QARC_MODE_FILE && st.mode != VN_QARC_MODE_DIR) {
    std::abort();
  }
  check_read(h, path, 0, 0);
  check_read(h, path, 1, 0);
  check_read(h, path, 7, 3);
  check_read(h, path, 64, 0);
  if (rc == VN_QARC_OK && st.mode == VN_QARC_MODE_FILE && st.size > 0) {
    check_read(h, path, 5, st.size - 1);
    check_read(h, path, 5, st.size);  // past the end: -3006
  }
  std::free(vn_sdkcore_business_get_fs_json(h, path));
  const std::string stored = scratch() + "/stored";
  vn_sdkcore_business_store_file(h, path, stored.c_str());
  ::unlink(stored.c_str());
}

// The whole content of a file entry through the 64-bit read, or "<status>".
std::string whole_entry(QarcHandle *h, const char *path) {
  uint64_t size = 0;
  int32_t rc = vn_sdkcore_business_file_size(h, path, &size);
  if (rc != VN_QARC_OK) return "<" + std::to_string(rc) + ">";
  std::string content(size, '\0');
  uint64_t got = 0;
  rc = vn_sdkcore_business_read_range(h, path, 0, content.data(), size, &got);
  if (rc != VN_QARC_OK) return "<" + std::to_string(rc) + ">";
  if (got != size) std::abort();
  return content;
}

// Entry paths of the handle's index listing (at most kMaxNames).
std::vector<std::string> names_of(QarcHandle *h) {
  std::vector<std::string> names;
  char *listing = vn_sdkcore_business_get_fs_json(h, "");
  if (listing == nullptr) std::abort();  // an open handle always lists its index
  cJSON *root = cJSON_Parse(listing);
  std::free(listing);
  collect_names(cJSON_GetObjectItemCaseSensitive(root, "files"), "", names);
  cJSON_Delete(root);
  return names;
}

// The answers of a handle that depend on the package's bytes.
std::vector<std::string> answers_of(QarcHandle *h) {
  std::vector<std::string> out;
  char *listing = vn_sdkcore_business_get_fs_json(h, "");
  out.emplace_back(listing != nullptr ? listing : "<null>");
  std::free(listing);
  for (const std::string &n : names_of(h)) out.push_back(whole_entry(h, n.c_str()));
  return out;
}

void exercise_handle(const std::string &package) {
  QarcHandle *h = vn_sdkcore_business_open(package.c_str());
  if (h == nullptr) return;
  static const char *const kFixed[] = {"a", "/", "//a//", "a/b/", "..", "a/../b", "js/main.js",
                                       "index.html"};
  for (const char *p : kFixed) probe_entry(h, p);
  for (const std::string &n : names_of(h)) probe_entry(h, n.c_str());
  vn_sdkcore_business_close(h);
}

// Anything but a directory or regular file inside the destination, or any
// name beside it in the scratch directory, is an escape.
int check_entry(const char *, const struct stat *st, int type, struct FTW *) {
  if (type == FTW_SL || type == FTW_SLN || type == FTW_NS) std::abort();
  if (!S_ISDIR(st->st_mode) && !S_ISREG(st->st_mode)) std::abort();
  return 0;
}

void check_scratch_holds_only(const std::vector<std::string> &allowed) {
  DIR *d = ::opendir(scratch().c_str());
  if (d == nullptr) std::abort();
  while (const struct dirent *e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool ok = false;
    for (const std::string &a : allowed) ok = ok || name == a;
    if (!ok) std::abort();
  }
  ::closedir(d);
}

// The package whose extraction is being checked, for check_file.
QarcHandle *g_extracted = nullptr;
std::size_t g_dest_len = 0;

// A file on disk holds what the read functions give for its name.
int check_file(const char *path, const struct stat *st, int type, struct FTW *f) {
  check_entry(path, st, type, f);
  if (!S_ISREG(st->st_mode) || g_extracted == nullptr) return 0;
  const std::string name(path + g_dest_len + 1);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  std::string disk(static_cast<std::size_t>(st->st_size), '\0');
  if (::read(fd, disk.data(), disk.size()) != static_cast<ssize_t>(disk.size())) std::abort();
  ::close(fd);
  if (whole_entry(g_extracted, name.c_str()) != disk) std::abort();
  return 0;
}

// Checks the tree extracted from `h` into `dest` (status `rc`) and
// removes it.
void check_extracted(QarcHandle *h, const std::string &dest, int32_t rc) {
  // A complete extraction wrote every file entry it names.
  if (rc == VN_QARC_OK && h != nullptr) {
    for (const std::string &n : names_of(h)) {
      uint64_t size = 0;
      struct stat st;
      if (vn_sdkcore_business_file_size(h, n.c_str(), &size) == VN_QARC_OK &&
          ::lstat((dest + "/" + n).c_str(), &st) != 0) {
        std::abort();
      }
    }
  }
  struct stat st;
  if (::lstat(dest.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) std::abort();
    g_extracted = h;
    g_dest_len = dest.size();
    ::nftw(dest.c_str(), check_file, 32, FTW_PHYS);
    g_extracted = nullptr;
    fuzz_support::remove_tree(dest);
  }
}

void exercise_extract(const std::string &package) {
  const std::string dest = scratch() + "/out";
  const int32_t rc = vn_sdkcore_business_extract_all(package.c_str(), dest.c_str());
  check_scratch_holds_only({"pkg", "pkg_enc", "out"});
  QarcHandle *h = vn_sdkcore_business_open(package.c_str());
  check_extracted(h, dest, rc);
  vn_sdkcore_business_close(h);
}

// The package bytes between foreign ones, opened by descriptor range, must
// answer, and extract, exactly as the package file does.
void exercise_fd_range(const std::string &package, const std::string &bytes) {
  const std::string holder = scratch() + "/pkg_fd";
  write_whole(holder, std::string(37, '\xEE') + bytes + std::string(64, 'Z'));
  const int fd = ::open(holder.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) std::abort();
  QarcHandle *ranged = vn_sdkcore_business_open_fd(fd, 37, bytes.size());
  ::close(fd);
  QarcHandle *whole = vn_sdkcore_business_open(package.c_str());
  if ((ranged == nullptr) != (whole == nullptr)) std::abort();
  if (ranged != nullptr && answers_of(ranged) != answers_of(whole)) std::abort();
  // Extraction of the range writes what the path-opened package writes.
  if (ranged != nullptr) {
    const std::string dest = scratch() + "/out_fd";
    const int32_t rc = vn_sdkcore_business_extract_handle(ranged, dest.c_str());
    if (rc != vn_sdkcore_business_extract_handle(whole, (scratch() + "/out").c_str())) std::abort();
    check_scratch_holds_only({"pkg", "pkg_enc", "pkg_fd", "out", "out_fd"});
    check_extracted(ranged, dest, rc);
    fuzz_support::remove_tree(scratch() + "/out");
  }
  vn_sdkcore_business_close(ranged);
  vn_sdkcore_business_close(whole);
  ::unlink(holder.c_str());
}

void exercise(const std::string &bytes, const char *name) {
  const std::string package = scratch() + "/" + name;
  write_whole(package, bytes);
  exercise_handle(package);
  exercise_extract(package);
  exercise_fd_range(package, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string raw(reinterpret_cast<const char *>(data), size);
  exercise(raw, "pkg");
  const std::string encrypted = with_encrypted_index(raw);
  if (!encrypted.empty()) exercise(encrypted, "pkg_enc");
  return 0;
}
