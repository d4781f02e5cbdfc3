// Fixtures for the decompression tests: a scratch directory per test
// (support/scratch_dir.h), payloads, frames made by libzstd's own compressor, and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

using Bytes = std::vector<uint8_t>;

// Text-like bytes with some incompressible runs, so that frames hold
// several blocks of both kinds.
inline Bytes payload(std::size_t size, uint32_t seed) {
  // Eight words of uneven length, picked by rng() % 8; the newlines give the text line structure.
  static const char *words[] = {"alpha ", "beta ", "gamma\n", "delta ",
                                "epsilon ", "zeta ", "eta\n", "theta "};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(size + 16);
  while (out.size() < size) {
    // About one step in sixteen appends 64 random bytes instead of a word, which makes the
    // incompressible runs.
    if (rng() % 16 == 0) {
      for (int i = 0; i < 64; ++i) out.push_back(static_cast<uint8_t>(rng()));
    } else {
      const char *w = words[rng() % 8];
      out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
  }
  // The loop can pass `size` by up to 63 bytes, so it is trimmed. For example, at 99 of 100 bytes
  // a random run grows it to 163, which is cut back to 100.
  out.resize(size);
  return out;
}

// A one-shot libzstd frame. The buffer is sized by ZSTD_compressBound, so any input fits. An error
// is recorded as a test failure.
inline Bytes compress(const Bytes &plain, int level = 3) {
  Bytes out(ZSTD_compressBound(plain.size()));
  std::size_t n =
      ZSTD_compress(out.data(), out.size(), plain.data(), plain.size(), level);
  EXPECT_FALSE(ZSTD_isError(n)) << ZSTD_getErrorName(n);
  // Shrinks the buffer to the frame's actual length.
  out.resize(n);
  return out;
}

inline Bytes concat(const Bytes &a, const Bytes &b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Opening the stream replaces any earlier contents of `p`.
inline void write_file(const fs::path &p, const Bytes &data) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char *>(data.data()),
          static_cast<std::streamsize>(data.size()));
}

// Reads every byte to the end of the file. A file that cannot be opened gives no bytes.
inline Bytes read_file(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// An empty `part` is a prefix of anything, and equal sequences count as prefixes.
inline bool is_prefix(const Bytes &part, const Bytes &whole) {
  return part.size() <= whole.size() &&
         std::equal(part.begin(), part.end(), whole.begin());
}
