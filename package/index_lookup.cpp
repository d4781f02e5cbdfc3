// The entry lookup of an open package and the trust checks on index values.
#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "package/qarc_internal.h"

namespace vn::qarc {

namespace {

// Sizes above 2^53 are refused; 2^53 itself is still accepted as kOk.
constexpr double kMaxSize = 9007199254740992.0;  // 2^53: exact in a JSON number
// The largest offset read_offset accepts; with a 32-bit header_size, data_base + offset stays
// below 2^63.
constexpr uint64_t kMaxOffset = uint64_t{1} << 62;

// Alternating xor-shifts and multiplies spread each input bit over the word, so both the low bits
// (first slot) and the high 32 bits (tag) depend on the whole name.
uint64_t mix(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ull;
  x ^= x >> 32;
  return x;
}

// Seeded per handle, so that a crafted index cannot aim at collisions.
uint64_t hash_name(uint64_t seed, uint32_t dir, const char *name, std::size_t len) {
  // The directory and the length enter the start value, so the same name under two directories
  // hashes apart.
  uint64_t h = seed ^ (static_cast<uint64_t>(dir) * 0x9e3779b97f4a7c15ull) ^ len;
  // Whole 8-byte words are read with memcpy, which needs no alignment; the host byte order only
  // matters within this process, since the table is rebuilt by each build_lookup.
  while (len >= 8) {
    uint64_t w;
    std::memcpy(&w, name, 8);
    h = mix(h ^ w) + 0x9e3779b97f4a7c15ull;
    name += 8;
    len -= 8;
  }
  // The 0 to 7 trailing bytes fill the low end of a zeroed word (a 10-byte name leaves 2); the
  // tail length goes into the top bits.
  uint64_t w = 0;
  std::memcpy(&w, name, len);
  return mix(h ^ w ^ (static_cast<uint64_t>(len) << 59));
}

uint64_t random_seed() {
  uint64_t seed = 0;
  // With GRND_NONBLOCK a failed or short getrandom falls back to the monotonic clock, which still
  // varies from open to open.
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed)) {
    seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  return seed;
}

// Finds the child `name` of directory node `dir`; returns its node index + 1,
// or 0 with `slot` set to the empty slot where it would go.
uint32_t probe(const Lookup &lk, uint32_t dir, const char *name, std::size_t len,
               std::size_t &slot) {
  const uint64_t h = hash_name(lk.seed, dir, name, len);
  // The high half is stored in the slot as a tag, so most non-matching slots are passed over
  // without touching the node; the low bits choose the first slot.
  const uint64_t tag = h >> 32;
  const std::size_t mask = lk.slots.size() - 1;
  // Linear probing over a power-of-two table; build_lookup keeps it at most half full, so an empty
  // slot is always reached and the loop ends.
  for (std::size_t i = static_cast<std::size_t>(h) & mask;; i = (i + 1) & mask) {
    const uint64_t s = lk.slots[i];
    // Slots hold node index + 1, so a stored 0 can only mean an empty slot.
    if (s == 0) {
      slot = i;
      return 0;
    }
    if ((s >> 32) != tag) continue;
    const uint32_t id = static_cast<uint32_t>(s);
    const Node &n = lk.nodes[id - 1];
    // Equal tags can still collide, so parent, length and bytes are all compared; memcmp is
    // bounded by len, so the component needs no terminator.
    if (n.parent == dir && n.name_len == len && std::memcmp(n.name, name, len) == 0) return id;
  }
}

// A "files" member that is not an object ends the walk there, though build_lookup still marks such
// an item is_dir.
const cJSON *files_object(const cJSON *item) {
  const cJSON *files = cJSON_GetObjectItemCaseSensitive(item, "files");
  return cJSON_IsObject(files) ? files : nullptr;
}

}  // namespace

Field read_size(const cJSON *entry, uint64_t &size) {
  const cJSON *s = cJSON_GetObjectItemCaseSensitive(entry, "size");
  if (s == nullptr) return Field::kMissing;
  if (!cJSON_IsNumber(s)) return Field::kBad;
  const double d = s->valuedouble;
  // The negated range test also rejects NaN: 1.5 and -3 give kBad, 0 and 2^53 give kOk.
  if (!(d >= 0.0 && d <= kMaxSize) || d != std::floor(d)) return Field::kBad;
  size = static_cast<uint64_t>(d);
  return Field::kOk;
}

Field read_offset(const cJSON *entry, uint64_t &offset) {
  const cJSON *o = cJSON_GetObjectItemCaseSensitive(entry, "offset");
  if (o == nullptr) return Field::kMissing;
  // An empty string or any non-digit (sign, space, exponent) gives kBad; "0" gives offset 0.
  if (!cJSON_IsString(o) || o->valuestring == nullptr || o->valuestring[0] == '\0') {
    return Field::kBad;
  }
  uint64_t v = 0;
  for (const char *p = o->valuestring; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return Field::kBad;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
    if (v > kMaxOffset) return Field::kBad;
  }
  offset = v;
  return Field::kOk;
}

void build_lookup(QarcHandle &h) {
  Lookup &lk = h.lookup;
  lk.nodes.clear();
  lk.seed = random_seed();

  // An upper bound on the entry count sizes the table once.
  std::size_t count = 0;
  // First pass: an iterative walk counting every member of every nested "files" object, unnamed
  // ones included, so the count is never below the number of nodes inserted later.
  std::vector<const cJSON *> pending{h.index};
  while (!pending.empty()) {
    const cJSON *files = files_object(pending.back());
    pending.pop_back();
    if (files == nullptr) continue;
    for (const cJSON *c = files->child; c != nullptr; c = c->next) {
      ++count;
      if (files_object(c) != nullptr) pending.push_back(c);
    }
  }
  std::size_t cap = 16;
  while (cap < 2 * (count + 1)) cap <<= 1;
  lk.slots.assign(cap, 0);
  lk.nodes.reserve(count + 1);

  Node root;
  root.item = h.index;
  root.is_dir = cJSON_GetObjectItemCaseSensitive(h.index, "files") != nullptr;
  lk.nodes.push_back(root);
  // Second pass, depth-first over directory node indices; lk.nodes[dir] is read by index, never
  // through a pointer held across push_back.
  std::vector<uint32_t> dirs{0};
  while (!dirs.empty()) {
    const uint32_t dir = dirs.back();
    dirs.pop_back();
    const cJSON *files = files_object(lk.nodes[dir].item);
    if (files == nullptr) continue;
    for (const cJSON *c = files->child; c != nullptr; c = c->next) {
      if (c->string == nullptr) continue;
      const std::size_t len = std::strlen(c->string);
      std::size_t slot = 0;
      // The empty slot probe reports is filled below; nothing is inserted in between, so it is
      // still empty.
      if (probe(lk, dir, c->string, len, slot) != 0) continue;  // first occurrence wins
      Node n;
      n.item = c;
      n.name = c->string;
      n.name_len = static_cast<uint32_t>(len);
      n.parent = dir;
      n.is_dir = cJSON_GetObjectItemCaseSensitive(c, "files") != nullptr;
      if (!n.is_dir) {
        // Only file entries get size and offset states; directories keep kMissing.
        n.size_state = read_size(c, n.size);
        n.offset_state = read_offset(c, n.offset);
      }
      const auto id = static_cast<uint32_t>(lk.nodes.size());
      lk.nodes.push_back(n);
      // The hash is recomputed to store its high 32 bits as the tag beside id + 1.
      lk.slots[slot] = (hash_name(lk.seed, dir, c->string, len) >> 32) << 32 | (id + 1u);
      if (n.is_dir) dirs.push_back(id);
    }
  }
}

const Node *find_entry(const QarcHandle &h, const char *path) {
  const Lookup &lk = h.lookup;
  // A lookup never built (no nodes) or a null path finds nothing.
  if (lk.nodes.empty() || path == nullptr) return nullptr;
  uint32_t cur = 0;
  const char *p = path;
  for (;;) {
    while (*p == '/') ++p;
    // An empty path, or one of slashes only, gives nullptr: the root node is never returned.
    if (*p == '\0') return nullptr;
    const char *end = p;
    while (*end != '\0' && *end != '/') ++end;
    std::size_t slot = 0;
    const uint32_t id = probe(lk, cur, p, static_cast<std::size_t>(end - p), slot);
    if (id == 0) return nullptr;
    cur = id - 1;
    if (*end == '\0') return &lk.nodes[cur];
    p = end + 1;
    // "a/" and "a//" resolve to a; with "a///" the loop top skips the slashes, finds nothing left
    // and gives nullptr.
    if (*p == '\0' || (p[0] == '/' && p[1] == '\0')) return &lk.nodes[cur];
  }
}

int64_t find_child(const QarcHandle &h, uint32_t dir, const char *name, std::size_t len) {
  if (h.lookup.nodes.empty()) return -1;
  std::size_t slot = 0;
  const uint32_t id = probe(h.lookup, dir, name, len, slot);
  return id == 0 ? -1 : static_cast<int64_t>(id) - 1;
}

bool safe_entry_name(const QarcHandle &h, const cJSON *member) {
  const char *name = member->string;
  if (name == nullptr || name[0] == '\0') return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  if (std::strchr(name, '/') != nullptr) return false;
  // cJSON keeps a zero_named member's name cut at its zero byte, so the visible name is refused;
  // binary_search relies on that list being sorted by address.
  return !std::binary_search(h.zero_named.data(), h.zero_named.data() + h.zero_named.size(), member);
}

}  // namespace vn::qarc
