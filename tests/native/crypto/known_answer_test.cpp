// Published known answers, read from tests/data/crypto/known_answers.txt,
// checked on every implementation this machine runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/sm3.h"
#include "crypto/testing/cipher_runs_for_testing.h"
#include "impls.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

// A lone "-" marks an empty field in the data file. Otherwise hex digits are read in pairs, and a
// trailing odd digit is dropped because the loop needs i + 1 < size, so "0a1" gives the single
// byte 0x0a; std::stoul throws on a pair that is not hex.
Bytes from_hex(const std::string &hex) {
  Bytes out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// The string is sized to twice the byte count before hex_encode fills it in place.
std::string to_hex(const Bytes &b) {
  std::string s(b.size() * 2, '?');
  hex_encode(b.data(), static_cast<uint32_t>(b.size()), s.data());
  return s;
}

// One data line: four whitespace-separated fields, where for sm4-cbc the key field holds the key
// and the vector joined by a colon.
struct Vector {
  std::string algorithm, key, input, expected;
};

// Re-reads the whole file on every call, skipping blank and '#' lines. A missing file fails the
// EXPECT and yields no vectors, and a line with fewer than four fields leaves the later strings
// empty.
std::vector<Vector> load() {
  std::ifstream file(VN_TEST_DATA_DIR "/crypto/known_answers.txt");
  EXPECT_TRUE(file.good());
  std::vector<Vector> vectors;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Vector v;
    fields >> v.algorithm >> v.key >> v.input >> v.expected;
    vectors.push_back(v);
  }
  return vectors;
}

// Fails when nothing matches, so a misspelt name or an absent file cannot pass by running zero
// vectors.
std::vector<Vector> of(const std::string &algorithm) {
  std::vector<Vector> out;
  for (const auto &v : load()) {
    if (v.algorithm == algorithm) out.push_back(v);
  }
  EXPECT_FALSE(out.empty()) << algorithm;
  return out;
}

std::string lower(std::string s) {
  // Casting to unsigned char before std::tolower avoids undefined behaviour on negative char
  // values.
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(KnownAnswers, Aes128BlockBothWays) {
  for_each_path(kAesPaths, [] {
    for (const auto &v : of("aes128")) {
      const Bytes key = from_hex(v.key), in = from_hex(v.input);
      Bytes out(16), back(16);
      aes_encrypt_block_for_testing(in.data(), key.data(), out.data(), 16);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      aes_decrypt_block_for_testing(out.data(), key.data(), back.data(), 16);
      EXPECT_EQ(back, in);
      // Runs of 1 to 11 copies of the block; the counts passed to aes128_encrypt and
      // aes128_decrypt are in blocks, and each copy must encrypt to the same single-block answer.
      for (size_t copies = 1; copies <= 11; ++copies) {
        Bytes run, expected;
        for (size_t c = 0; c < copies; ++c) {
          run.insert(run.end(), in.begin(), in.end());
          expected.insert(expected.end(), out.begin(), out.end());
        }
        Bytes enc(run.size()), dec(run.size());
        AesSchedule s;
        aes128_expand(key.data(), &s, true);
        aes128_encrypt(&s, run.data(), enc.data(), copies);
        EXPECT_EQ(enc, expected) << copies;
        aes128_decrypt(&s, enc.data(), dec.data(), copies);
        EXPECT_EQ(dec, run) << copies;
      }
    }
  });
}

TEST(KnownAnswers, Sm4BlockBothWays) {
  for_each_path(kSm4Paths, [] {
    for (const auto &v : of("sm4")) {
      const Bytes key = from_hex(v.key), in = from_hex(v.input);
      Bytes out(16), back(16);
      sm4_encrypt_blocks_for_testing(key.data(), in.data(), out.data(), 16);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      sm4_decrypt_blocks_for_testing(key.data(), out.data(), back.data(), 16);
      EXPECT_EQ(back, in);
      // Runs of 1 to 11 copies reach the vector code of each path and its
      // handling of a partial group of blocks.
      for (int copies = 1; copies <= 11; ++copies) {
        Bytes run, expected;
        for (int c = 0; c < copies; ++c) {
          run.insert(run.end(), in.begin(), in.end());
          expected.insert(expected.end(), out.begin(), out.end());
        }
        Bytes enc(run.size()), dec(run.size());
        uint32_t rk[32];
        // With false the schedule encrypts; with true, further down, it decrypts, as the check
        // against run shows.
        sm4_expand(key.data(), rk, false);
        sm4_crypt(rk, run.data(), enc.data(), static_cast<size_t>(copies));
        EXPECT_EQ(enc, expected) << copies;
        // The call taking the raw key must match the precomputed schedule.
        sm4_encrypt_with_key(key.data(), run.data(), enc.data(), static_cast<size_t>(copies));
        EXPECT_EQ(enc, expected) << copies;
        sm4_expand(key.data(), rk, true);
        sm4_crypt(rk, enc.data(), dec.data(), static_cast<size_t>(copies));
        EXPECT_EQ(dec, run) << copies;
      }
    }
  });
}

TEST(KnownAnswers, Sm4MillionEncryptions) {
  for_each_path(kSm4Paths, [] {
    for (const auto &v : of("sm4-iterated")) {
      const Bytes key = from_hex(v.key);
      Bytes block = from_hex(v.input);
      uint32_t rk[32];
      sm4_expand(key.data(), rk, false);
      // Encrypts in place a million times, each output becoming the next input.
      for (int i = 0; i < 1000000; ++i) sm4_crypt(rk, block.data(), block.data(), 1);
      EXPECT_EQ(to_hex(block), lower(v.expected));
    }
  });
}

TEST(KnownAnswers, Sm4ChainedCbc) {
  for_each_path(kSm4Paths, [] {
    for (const auto &v : of("sm4-cbc")) {
      const auto colon = v.key.find(':');
      // Splits the key field at the colon into key and vector.
      const Bytes key = from_hex(v.key.substr(0, colon)), iv = from_hex(v.key.substr(colon + 1));
      const Bytes in = from_hex(v.input);
      Bytes out(in.size()), back(in.size());
      const Bytes iv_before = iv;
      const int len = static_cast<int>(in.size());
      sm4_cbc_encrypt_blocks_for_testing(key.data(), iv.data(), in.data(), out.data(), len);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      sm4_cbc_decrypt_blocks_for_testing(key.data(), iv.data(), out.data(), back.data(), len);
      EXPECT_EQ(back, in);
      // Both calls leave the caller's vector as it was.
      EXPECT_EQ(iv, iv_before);
    }
  });
}

TEST(KnownAnswers, Sm3) {
  for_each_path(kSm3Paths, [] {
    for (const auto &v : of("sm3")) {
      const Bytes in = from_hex(v.input);
      Bytes out(32);
      ASSERT_EQ(sm3_digest(in.data(), static_cast<uint32_t>(in.size()), out.data(), 32), 0);
      // Compared without lower(), so these entries must already be in the case hex_encode writes.
      EXPECT_EQ(to_hex(out), v.expected);
    }
  });
}

TEST(KnownAnswers, Sha256) {
  for_each_path(kSha256Paths, [] {
    for (const auto &v : of("sha256")) {
      const Bytes in = from_hex(v.input);
      Bytes out(32);
      // sha256_digest takes no output length; the 32-byte buffer matches its full digest.
      sha256_digest(in.data(), in.size(), out.data());
      EXPECT_EQ(to_hex(out), v.expected);
    }
  });
}

}  // namespace

namespace {

// The AES runs with the key at every call: CBC over one block with a zero
// vector is the plain block cipher; the encryption run leaves the input
// xored with the vector, and the caller's vector is only read.
TEST(AesRuns, CbcOneBlockAndSideEffects) {
  for_each_path(kAesPaths, [] {
    const Bytes key = from_hex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = from_hex("00112233445566778899aabbccddeeff");
    const Bytes zero(16, 0), iv = from_hex("0f0e0d0c0b0a09080706050403020100");
    Bytes in = plain, out(16), single(16);
    aes_encrypt_block_for_testing(plain.data(), key.data(), single.data(), 16);
    // Arguments run output, input, length, key, vector, a different order from the block call
    // above.
    aes_cbc_encrypt_blocks_for_testing(out.data(), in.data(), 16, key.data(), zero.data());
    EXPECT_EQ(out, single);
    Bytes vec = iv;
    in = plain;
    // The encryption overwrites the input with plain XOR vector, as the loop below checks.
    aes_cbc_encrypt_blocks_for_testing(out.data(), in.data(), 16, key.data(), vec.data());
    EXPECT_EQ(vec, iv);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(in[i], plain[i] ^ iv[i]);
    Bytes back(16);
    aes_cbc_decrypt_blocks_for_testing(back.data(), out.data(), 16, key.data(), vec.data());
    EXPECT_EQ(back, plain);
    EXPECT_EQ(vec, iv);
    // Two keys one after the other each take effect.
    Bytes other(16);
    const Bytes key2(16, 0x42);
    // A different key must change the output, and going back to the first key must restore it, so
    // the earlier key does not linger between calls.
    aes_encrypt_block_for_testing(plain.data(), key2.data(), other.data(), 16);
    EXPECT_NE(other, single);
    aes_encrypt_block_for_testing(plain.data(), key.data(), other.data(), 16);
    EXPECT_EQ(other, single);
  });
}

}  // namespace
