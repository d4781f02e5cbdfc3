// Internal records and routines of the qarc package store.
//
// Layout of a package: a 16-byte preamble of four little-endian 32-bit words
// (0, header_size, 0, index_size), the index (header_size - 8 bytes) and the
// data region from header_size + 8 to the end of the file. Every "offset" of
// the index counts from the start of the data region. A package is a file of
// its own or a range of a larger file; every position below counts from the
// start of the package.
#pragma once

#include <cjson/cJSON.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fd.h"
#include "vornaltcore/package.h"

namespace vn::qarc {

constexpr uint32_t kLoadEncrypted = 1u;  // load flag: decrypt the index first
constexpr uint64_t kPreambleSize = 16;
extern const char kDefaultVersion[];  // "0.0.1"

// The deepest file entry of a package at the depth limit sits at JSON nesting
// 2 * depth + 3 (root, its "files", then an object and its "files" per
// level), which the index parser must accept.
static_assert(2 * VN_QARC_MAX_DEPTH + 3 <= CJSON_NESTING_LIMIT,
              "the index parser must read every tree the writer may write");

// How far an entry's "size" or "offset" member can be trusted.
enum class Field : uint8_t { kMissing, kBad, kOk };

// One entry of the index, or the root (node 0). Entry names point into the
// cJSON tree, which outlives the lookup.
struct Node {
  const cJSON *item = nullptr;
  const char *name = nullptr;
  uint32_t name_len = 0;
  uint32_t parent = 0;
  bool is_dir = false;  // the entry object has a "files" member
  Field size_state = Field::kMissing;
  Field offset_state = Field::kMissing;
  uint64_t size = 0;
  uint64_t offset = 0;
};

// Every entry reachable from the root, with an open-addressing hash table
// keyed by (directory node, name): one probe sequence per path component.
struct Lookup {
  std::vector<Node> nodes;
  std::vector<uint64_t> slots;  // high 32 bits: hash tag; low 32: node + 1
  uint64_t seed = 0;
};

}  // namespace vn::qarc

// The record of an open package; never changed after it is built.
struct QarcHandle {
  const char *version = nullptr;  // the index's "version" string, or "0.0.1"
  vn::common::Fd fd;              // the package file, read with pread only
  uint64_t start = 0;             // where the package starts in that file
  uint64_t length = 0;            // package length (cut at the file's end)
  dev_t dev = 0;                  // identity of the package file, so that no
  ino_t ino = 0;                  // output is ever written over it
  cJSON *index = nullptr;
  uint64_t data_base = 0;
  vn::qarc::Lookup lookup;
  // Members whose name holds a zero byte (a "\u0000" escape), sorted; cJSON
  // keeps such a name cut at that byte.
  std::vector<const cJSON *> zero_named;

  QarcHandle() = default;
  QarcHandle(const QarcHandle &) = delete;
  QarcHandle &operator=(const QarcHandle &) = delete;
  ~QarcHandle();
};

namespace vn::qarc {

// Opens the package file at `path` into h.fd and sets its range to the
// whole file. Returns 0, -1001 (cannot open, or not a regular file) or -1002.
int32_t open_file(const char *path, QarcHandle &h);

// Takes a duplicate of `fd` into h.fd with the range [offset, offset +
// length), cut at the end of the file. Returns 0, -1001 or -1002.
int32_t adopt_fd(int fd, uint64_t offset, uint64_t length, QarcHandle &h);

// Reads the preamble and index of the package open in `h` (index fields
// written only on success). Returns 0, -1002 or -2001.
int32_t load_index(uint32_t flags, QarcHandle &h);

// Opens a package (path or descriptor range), loads its encrypted index and
// builds its lookup; nullptr on any failure.
QarcHandle *open_package(const char *path);
QarcHandle *open_package_fd(int fd, uint64_t offset, uint64_t length);

// Positioned read of package bytes [pos, pos + len) (pos counted from the
// package start); false unless all of them lie inside the package and were
// read.
bool read_package(const QarcHandle &h, void *buf, uint64_t len, uint64_t pos);

// Length of the data region.
inline uint64_t data_length(const QarcHandle &h) {
  return h.length > h.data_base ? h.length - h.data_base : 0;
}

// Whether a file entry's content lies inside the data region.
inline bool entry_intact(const QarcHandle &h, uint64_t offset, uint64_t size) {
  const uint64_t avail = data_length(h);
  return offset <= avail && size <= avail - offset;
}

// Resolves `path` to a file entry whose size and offset are trusted and
// whose content lies inside the package. Returns 0, or -3001..-3005, -2001,
// -1002 as the read functions do.
int32_t resolve_file(const QarcHandle *h, const char *path, const Node *&out);

// Looks up the child `name` (`len` bytes) of directory node `dir`: its node
// index, or -1.
int64_t find_child(const QarcHandle &h, uint32_t dir, const char *name, std::size_t len);

// Builds h.lookup from h.index.
void build_lookup(QarcHandle &h);

// Resolves an entry path: leading and doubled "/" are skipped, one or two
// trailing "/" accepted; a component is matched byte for byte. Returns the
// node, or nullptr. Reentrant.
const Node *find_entry(const QarcHandle &h, const char *path);

// Trust checks on an entry object's "size" (a JSON number holding an
// integer from 0 to 2^53) and "offset" (a string of decimal digits up to
// 2^62).
Field read_size(const cJSON *entry, uint64_t &size);
Field read_offset(const cJSON *entry, uint64_t &offset);

// Whether a member name may become a file name during extraction.
bool safe_entry_name(const QarcHandle &h, const cJSON *member);

// The content codec on the index: encrypts `text` into `out` and checks that
// it decrypts back to exactly `text`. False on any failure.
bool encrypt_index_checked(std::string_view text, std::string &out);
// Decrypts an encrypted index of `len` bytes (followed by a zero byte in
// `text`); false when the codec refuses it.
bool decrypt_index(const char *text, uint64_t len, std::string &out);

// Writes the 16-byte preamble for an index of `index_len` bytes.
void put_preamble(unsigned char out[16], uint32_t index_len);

// cJSON's parser records failures in a process-wide slot; this serialises
// it so that several threads may open packages at once.
cJSON *parse_json(const char *text);

}  // namespace vn::qarc
