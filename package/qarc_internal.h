// Internal records and routines of the qarc package store.
//
// Layout of a package: a 16-byte preamble of four little-endian 32-bit words
// (0, header_size, 0, index_size), the index (header_size - 8 bytes) and the
// data region from header_size + 8 to the end of the file. Every "offset" of
// the index counts from the start of the data region.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vornaltcore/package.h"

namespace vn::qarc {

constexpr uint32_t kLoadEncrypted = 1u;  // load flag: decrypt the index first
constexpr uint64_t kPreambleSize = 16;
extern const char kDefaultVersion[];  // "0.0.1"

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
  std::string path;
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

// Reads the preamble and index of the package at `path` into `h` (fields
// written only on success). Returns 0, -1001, -1002, -1003 or -2001.
int32_t load_index(const char *path, uint32_t flags, QarcHandle &h);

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
