// Published known answers, read from tests/data/crypto/known_answers.txt,
// checked on every implementation this machine runs.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/encoding.h"
#include "crypto/sm3.h"
#include "impls.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes from_hex(const std::string &hex) {
  Bytes out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

std::string to_hex(const Bytes &b) {
  std::string s(b.size() * 2, '?');
  hex_encode(b.data(), static_cast<uint32_t>(b.size()), s.data());
  return s;
}

struct Vector {
  std::string algorithm, key, input, expected;
};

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

std::vector<Vector> of(const std::string &algorithm) {
  std::vector<Vector> out;
  for (const auto &v : load()) {
    if (v.algorithm == algorithm) out.push_back(v);
  }
  EXPECT_FALSE(out.empty()) << algorithm;
  return out;
}

std::string lower(std::string s) {
  for (auto &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(KnownAnswers, Aes128BlockBothWays) {
  for_each_path(kAesPaths, [] {
    for (const auto &v : of("aes128")) {
      const Bytes key = from_hex(v.key), in = from_hex(v.input);
      Bytes out(16), back(16);
      aes_encrypt_block(in.data(), key.data(), out.data(), 16);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      aes_decrypt_block(out.data(), key.data(), back.data(), 16);
      EXPECT_EQ(back, in);
    }
  });
}

TEST(KnownAnswers, Sm4BlockBothWays) {
  for_each_path(kSm4Paths, [] {
    for (const auto &v : of("sm4")) {
      const Bytes key = from_hex(v.key), in = from_hex(v.input);
      Bytes out(16), back(16);
      sm4_encrypt_blocks(key.data(), in.data(), out.data(), 16);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      sm4_decrypt_blocks(key.data(), out.data(), back.data(), 16);
      EXPECT_EQ(back, in);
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
      for (int i = 0; i < 1000000; ++i) sm4_crypt(rk, block.data(), block.data(), 1);
      EXPECT_EQ(to_hex(block), lower(v.expected));
    }
  });
}

TEST(KnownAnswers, Sm4ChainedCbc) {
  for_each_path(kSm4Paths, [] {
    for (const auto &v : of("sm4-cbc")) {
      const auto colon = v.key.find(':');
      const Bytes key = from_hex(v.key.substr(0, colon)), iv = from_hex(v.key.substr(colon + 1));
      const Bytes in = from_hex(v.input);
      Bytes out(in.size()), back(in.size());
      const Bytes iv_before = iv;
      const int len = static_cast<int>(in.size());
      sm4_cbc_encrypt_blocks(key.data(), iv.data(), in.data(), out.data(), len);
      EXPECT_EQ(to_hex(out), lower(v.expected));
      sm4_cbc_decrypt_blocks(key.data(), iv.data(), out.data(), back.data(), len);
      EXPECT_EQ(back, in);
      EXPECT_EQ(iv, iv_before);
    }
  });
}

TEST(KnownAnswers, Sm3) {
  for (const auto &v : of("sm3")) {
    const Bytes in = from_hex(v.input);
    Bytes out(32);
    ASSERT_EQ(sm3_digest(in.data(), static_cast<uint32_t>(in.size()), out.data(), 32), 0);
    EXPECT_EQ(to_hex(out), v.expected);
  }
}

TEST(KnownAnswers, Sha256) {
  for_each_path(kSha256Paths, [] {
    for (const auto &v : of("sha256")) {
      const Bytes in = from_hex(v.input);
      Bytes out(32);
      sha256_digest(in.data(), in.size(), out.data());
      EXPECT_EQ(to_hex(out), v.expected);
    }
  });
}

}  // namespace
