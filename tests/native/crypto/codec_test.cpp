// The content codec and its nineteen exports, against OpenSSL as the
// oracle: SM4 or AES-128 ECB over the zero-padded input, then base64.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "crypto/codec.h"
#include "impls.h"
#include "vornaltcore/crypto.h"

using namespace vn::crypto;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// With no_zero set, every zero byte becomes 1. The decoders end the plaintext at the first zero
// byte (see LengthAndPaddingRules), so data with a zero inside would not come back whole.
Bytes random_bytes(std::mt19937 &rng, size_t n, bool no_zero = false) {
  Bytes b(n);
  for (auto &c : b) {
    c = static_cast<unsigned char>(rng());
    if (no_zero && c == 0) c = 1;
  }
  return b;
}

enum class Alg { kAes, kSm4 };

// OpenSSL: zero padding to (n + 16) rounded down to 16, optional xor of
// every block with the same vector, ECB, base64.
std::string oracle_encode(Alg alg, const Bytes &key, const Bytes &data, const Bytes *iv) {
  Bytes padded = data;
  // (n + 16) / 16 * 16 always adds at least one zero byte. For example, 3 bytes pad to 16, 16
  // bytes to 32, and 17 bytes to 32, so a data block that is exactly full still gets a whole zero
  // block after it.
  padded.resize((data.size() + 16) / 16 * 16, 0);
  if (iv != nullptr) {
    // Each block takes the same 16 vector bytes, with no chaining from the previous ciphertext
    // block.
    for (size_t i = 0; i < padded.size(); ++i) padded[i] ^= (*iv)[i % 16];
  }
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, alg == Alg::kAes ? EVP_aes_128_ecb() : EVP_sm4_ecb(), nullptr,
                     key.data(), nullptr);
  // The input is already a multiple of 16, and OpenSSL's own padding would otherwise append a
  // further block.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes cipher(padded.size());
  int len = 0;
  EVP_EncryptUpdate(ctx, cipher.data(), &len, padded.data(), static_cast<int>(padded.size()));
  EVP_CIPHER_CTX_free(ctx);
  // Base64 needs 4 characters per 3 bytes, rounded up, plus one for the zero EVP_EncodeBlock
  // writes; 16 bytes of ciphertext give 4 * 6 = 24 characters, and n excludes that zero.
  std::string text(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), cipher.data(),
                                static_cast<int>(cipher.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

// One export under a common shape: (key, iv, input, output, capacity).
using Call = std::function<int32_t(const Bytes &key, const Bytes &iv, const unsigned char *in,
                                   uint32_t in_len, unsigned char *out, uint32_t *cap)>;

// alg picks the oracle's cipher, encoder tells the direction, and cbc marks the exports that take
// the 16-byte vector; the ECB lambdas ignore it.
struct Export {
  const char *name;
  Alg alg;
  bool encoder;
  bool cbc;
  Call call;
};

// These are the twelve exports that take a caller's key, built once on first use and kept for the
// process. find and the sweeps walk this list by name.
const std::vector<Export> &caller_key_exports() {
  static const std::vector<Export> list = {
      {"encode_key", Alg::kAes, true, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_encode_key(in, n, k.data(), 16, out, cap);
       }},
      {"decode_key", Alg::kAes, false, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_decode_key(in, n, k.data(), 16, out, cap);
       }},
      {"encode_sm4key", Alg::kSm4, true, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_encode_sm4key(in, n, k.data(), 16, out, cap);
       }},
      {"decode_sm4key", Alg::kSm4, false, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_decode_sm4key(in, n, k.data(), 16, out, cap);
       }},
      {"aes_ecb_encrypt", Alg::kAes, true, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_aes_ecb_encrypt(k.data(), 16, in, n, out, cap);
       }},
      {"aes_ecb_decrypt", Alg::kAes, false, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_aes_ecb_decrypt(k.data(), 16, in, n, out, cap);
       }},
      {"sm4_ecb_encrypt", Alg::kSm4, true, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_sm4_ecb_encrypt(k.data(), 16, in, n, out, cap);
       }},
      {"sm4_ecb_decrypt", Alg::kSm4, false, false,
       [](auto &k, auto &, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_sm4_ecb_decrypt(k.data(), 16, in, n, out, cap);
       }},
      {"aes_cbc_encrypt", Alg::kAes, true, true,
       [](auto &k, auto &iv, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_aes_cbc_encrypt(k.data(), 16, iv.data(), 16, in, n, out, cap);
       }},
      {"aes_cbc_decrypt", Alg::kAes, false, true,
       [](auto &k, auto &iv, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_aes_cbc_decrypt(k.data(), 16, iv.data(), 16, in, n, out, cap);
       }},
      {"sm4_cbc_encrypt", Alg::kSm4, true, true,
       [](auto &k, auto &iv, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_sm4_cbc_encrypt(k.data(), 16, iv.data(), 16, in, n, out, cap);
       }},
      {"sm4_cbc_decrypt", Alg::kSm4, false, true,
       [](auto &k, auto &iv, auto in, auto n, auto out, auto cap) {
         return vn_sdkcore_sm4_cbc_decrypt(k.data(), 16, iv.data(), 16, in, n, out, cap);
       }},
  };
  return list;
}

// A name that is not listed throws instead of returning, so a misspelt name in a test makes that
// test fail rather than pass silently.
const Export &find(const char *name) {
  for (const auto &e : caller_key_exports()) {
    if (std::strcmp(e.name, name) == 0) return e;
  }
  throw std::runtime_error(name);
}

struct Result {
  int32_t code;
  uint32_t len;
  // len is the capacity value after the call; on success the exports have replaced it with the
  // length they wrote.
  Bytes out;  // the whole capacity
};

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kGuardLen = 32;

// Calls with a buffer of `capacity` bytes followed by guard bytes, checks
// that nothing past the capacity changed, and that a failure left the
// buffer and the capacity untouched.
Result run(const Export &e, const Bytes &key, const Bytes &iv, const Bytes &in,
           uint32_t capacity) {
  // The buffer holds 32 bytes of 0xA5 after the capacity, so any write past the capacity shows up
  // as a changed guard byte.
  Bytes buf(capacity + kGuardLen, kGuard);
  uint32_t cap = capacity;
  const int32_t code = e.call(key, iv, in.data(), static_cast<uint32_t>(in.size()),
                              buf.data(), &cap);
  for (size_t i = capacity; i < buf.size(); ++i) {
    EXPECT_EQ(buf[i], kGuard) << e.name << ": written past the capacity at " << i;
  }
  // On a failure the export must leave both the capacity value and every output byte as they were.
  if (code != 0) {
    EXPECT_EQ(cap, capacity) << e.name;
    for (size_t i = 0; i < capacity; ++i) {
      EXPECT_EQ(buf[i], kGuard) << e.name << ": failure touched the output";
    }
  }
  // The guard bytes are cut off; out is exactly the capacity the export was given.
  buf.resize(capacity);
  return {code, cap, buf};
}

std::string text_of(const Result &r) {
  return std::string(r.out.begin(), r.out.begin() + r.len);
}

// Fifteen lengths sit on both sides of the 16-byte block and of the 3-byte base64 group. Each
// encoder's text is compared with the oracle and then decoded again by the matching decoder, all
// inside for_each_cipher_path.
TEST(Codec, RandomInputsMatchOpenSsl) {
  std::mt19937 rng(20240601);
  for_each_cipher_path([&] {
    for (size_t n : {1, 3, 15, 16, 17, 31, 32, 33, 47, 48, 100, 1000, 3071, 3072, 5000}) {
      const Bytes key = random_bytes(rng, 16), iv = random_bytes(rng, 16);
      const Bytes data = random_bytes(rng, n, true);
      for (const auto &e : caller_key_exports()) {
        if (!e.encoder) continue;
        SCOPED_TRACE(std::string(e.name) + " n=" + std::to_string(n));
        const std::string expected = oracle_encode(e.alg, key, data, e.cbc ? &iv : nullptr);
        // Seven spare bytes past the expected text let the check below see what the encoder does
        // with the rest of the capacity.
        const Result enc = run(e, key, iv, data, static_cast<uint32_t>(expected.size() + 7));
        ASSERT_EQ(enc.code, 0);
        EXPECT_EQ(text_of(enc), expected);
        // The encoder zero-fills all of the capacity after the text. Since the buffer started as
        // 0xA5, these zeros were written by the export.
        for (size_t i = enc.len; i < enc.out.size(); ++i) ASSERT_EQ(enc.out[i], 0);

        // The matching decoder gives the data back, zero-terminated.
        const std::string dec_name = std::string(e.name).replace(
            std::string(e.name).find("en"), 2, "de");
        // Replacing the first "en" turns each encoder's name into its decoder's, e.g.
        // "encode_sm4key" into "decode_sm4key" and "aes_cbc_encrypt" into "aes_cbc_decrypt".
        const Export &d = find(dec_name.c_str());
        const Bytes text = bytes_of(expected);
        // The plaintext buffer: the padded data and one zero block.
        const size_t plain_len = (n + 16) / 16 * 16 + 16;
        // The decoders also refuse a capacity below the text length (see the status table), so the
        // larger of the two is used. For example, n = 3 gives max(32, 24) = 32, and n = 1000 gives
        // max(1024, 1344) = 1344.
        const auto plain_cap = static_cast<uint32_t>(std::max(plain_len, text.size()));
        const Result dec = run(d, key, iv, text, plain_cap);
        ASSERT_EQ(dec.code, 0);
        // Random bytes rarely pass the CBC decoders' text rule (tested below).
        if (!d.cbc) {
          // The data has no zero byte, so the length rule stops exactly after the n data bytes.
          EXPECT_EQ(dec.len, n);
          EXPECT_EQ(Bytes(dec.out.begin(), dec.out.begin() + n), data);
          for (size_t i = n; i < dec.out.size(); ++i) ASSERT_EQ(dec.out[i], 0);
        }
      }
    }
  });
}

TEST(Codec, CbcDecoderReturnsTextPlaintext) {
  std::mt19937 rng(7);
  for_each_cipher_path([&] {
    // Apart from ASCII, the text holds only three-byte UTF-8 sequences, so it passes the CBC
    // decoders' text rule; a two-byte character would have been emptied.
    const std::string plain = "hello, \xe4\xb8\xad\xe6\x96\x87 text of some length to span blocks";
    const Bytes key = random_bytes(rng, 16), iv = random_bytes(rng, 16);
    for (const char *pair : {"aes", "sm4"}) {
      const Export &enc = find((std::string(pair) + "_cbc_encrypt").c_str());
      const Export &dec = find((std::string(pair) + "_cbc_decrypt").c_str());
      const Result e = run(enc, key, iv, bytes_of(plain), 200);
      ASSERT_EQ(e.code, 0);
      const Result d = run(dec, key, iv, bytes_of(text_of(e)), 200);
      ASSERT_EQ(d.code, 0);
      EXPECT_EQ(text_of(d), plain);
    }
  });
}

// The per-block CBC combines every block with the same vector.
TEST(Codec, CbcBlocksAreNotChained) {
  // Constant key and vector with 32 identical bytes: padding adds a zero block, giving 48 bytes of
  // ciphertext and 64 characters of text.
  const Bytes key(16, 0x11), iv(16, 0x22);
  const Bytes data(32, 'x');
  for (const char *name : {"aes_cbc_encrypt", "sm4_cbc_encrypt"}) {
    const Export &e = find(name);
    const Result r = run(e, key, iv, data, 100);
    ASSERT_EQ(r.code, 0);
    const std::string text = text_of(r);
    EXPECT_EQ(oracle_encode(e.alg, key, data, &iv), text);
    unsigned char cipher[48];
    // Both first blocks come from the same plaintext xored with the same vector, so they must
    // encipher alike; chaining would make them differ.
    ASSERT_EQ(EVP_DecodeBlock(cipher, reinterpret_cast<const unsigned char *>(text.data()), 64), 48);
    EXPECT_EQ(std::memcmp(cipher, cipher + 16, 16), 0);
  }
}

// The exports without a key argument are checked against the oracle with three built-in keys:
// content for the four *_content exports, general for decode and decode_sm4, and config for
// decode_config.
TEST(Codec, BuiltInKeysMatchOpenSsl) {
  const Bytes general = bytes_of("Qw7#Lp2&Zr9!Tx4$");
  const Bytes content = bytes_of("Hk3%Vn8&Jd5*Mb1^");
  const Bytes config = bytes_of("Ys6(Fg0)Ce2+Wu7=");
  // One, two and three blocks: the round keys of a built-in key are kept
  // for the process and serve the short texts too.
  for (const char *sample : {"abc", "0123456789abcdef",
                             "{\"files\":{\"a.txt\":{\"offset\":\"0\",\"size\":3}}}"}) {
    SCOPED_TRACE(sample);
    const Bytes data = bytes_of(sample);
    // Capacity is the text length plus 64, enough for the text bound and for the plaintext with
    // its zero block; cap comes back as the decoded length.
    auto decode = [&](auto fn, const std::string &text) {
      Bytes out(text.size() + 64);
      uint32_t cap = static_cast<uint32_t>(out.size());
      EXPECT_EQ(fn(reinterpret_cast<const unsigned char *>(text.data()),
                   static_cast<uint32_t>(text.size()), out.data(), &cap),
                0);
      return std::string(out.begin(), out.begin() + cap);
    };
    auto encode = [&](auto fn) {
      // Twice the data plus 64 covers the text. For the three-block sample, 48 bytes of ciphertext
      // need 64 characters.
      Bytes out(data.size() * 2 + 64);
      uint32_t cap = static_cast<uint32_t>(out.size());
      EXPECT_EQ(fn(data.data(), static_cast<uint32_t>(data.size()), out.data(), &cap), 0);
      return std::string(out.begin(), out.begin() + cap);
    };
    // None of the samples contains a zero byte, so each decoder should return them exactly.
    const std::string as_text(data.begin(), data.end());
    EXPECT_EQ(encode(vn_sdkcore_encode_sm_content), oracle_encode(Alg::kSm4, content, data, nullptr));
    EXPECT_EQ(encode(vn_sdkcore_encode_aes_content), oracle_encode(Alg::kAes, content, data, nullptr));
    EXPECT_EQ(decode(vn_sdkcore_decode_sm_content, oracle_encode(Alg::kSm4, content, data, nullptr)), as_text);
    EXPECT_EQ(decode(vn_sdkcore_decode_aes_content, oracle_encode(Alg::kAes, content, data, nullptr)), as_text);
    EXPECT_EQ(decode(vn_sdkcore_decode, oracle_encode(Alg::kAes, general, data, nullptr)), as_text);
    EXPECT_EQ(decode(vn_sdkcore_decode_sm4, oracle_encode(Alg::kSm4, general, data, nullptr)), as_text);
    EXPECT_EQ(decode(vn_sdkcore_decode_config, oracle_encode(Alg::kAes, config, data, nullptr)), as_text);
  }
}

// Status codes and the order of the tests, for every export: arguments
// (4097), zero capacity (4097, not for the CBC decoders), capacity below
// the export's own bound (-1), the other cipher's marker (-2), and a result
// longer than the capacity (-1).
TEST(Codec, StatusTable) {
  const Bytes key(16, 0x33), iv(16, 0x44);
  const Bytes short_key(15, 0x33), long_key(17, 0x33);
  const Bytes data = bytes_of("abc");
  // A 24-character body (one ciphertext block) and the same opened by the
  // two markers.
  const std::string body = oracle_encode(Alg::kSm4, key, data, nullptr);
  // 3 bytes pad to one 16-byte block, which encodes to 24 characters. Each marker adds 8, so the
  // marked texts are 32 characters long.
  const Bytes bare = bytes_of(body), aes_marked = bytes_of("__&AE&__" + body),
              sm_marked = bytes_of("__&SM&__" + body);
  struct Row {
    const char *export_name;
    const Bytes *input;
    uint32_t capacity;
    int32_t expected;
    const char *why;
  };
  // The rows follow the order in which the checks run. Take encode_key on 3 bytes: capacity 1
  // fails a first bound of 3 * 3 / 4 = 2, and 2 passes it but cannot hold 24 characters. A decoder
  // with 24 characters needs capacity 24 for the text and 32 for the ciphertext plus one zero
  // block. The 31-capacity row with the other marker shows the capacity test runs before the
  // marker is read.
  const Row rows[] = {
      {"encode_key", &data, 0, VN_CODEC_BAD_ARGUMENT, "zero capacity"},
      {"encode_key", &data, 1, VN_CODEC_TOO_SMALL, "below 3/4 of the input length (2)"},
      {"encode_key", &data, 2, VN_CODEC_TOO_SMALL,
       "passes 3/4 of the length, 24 characters do not fit"},
      {"encode_key", &data, 23, VN_CODEC_TOO_SMALL, "one short of the text"},
      {"encode_key", &data, 24, 0, "exactly the text"},
      {"aes_cbc_encrypt", &data, 0, VN_CODEC_BAD_ARGUMENT, "zero capacity"},
      {"aes_cbc_encrypt", &data, 23, VN_CODEC_TOO_SMALL, "one short of the text"},
      {"sm4_cbc_encrypt", &data, 24, 0, "exactly the text"},
      {"decode_sm4key", &bare, 0, VN_CODEC_BAD_ARGUMENT, "zero capacity"},
      {"decode_sm4key", &bare, 23, VN_CODEC_TOO_SMALL, "below the text length"},
      {"decode_sm4key", &bare, 24, VN_CODEC_TOO_SMALL,
       "the text fits, the 32-byte plaintext does not"},
      {"decode_sm4key", &bare, 32, 0, "exactly the plaintext buffer"},
      {"sm4_ecb_decrypt", &aes_marked, 31, VN_CODEC_TOO_SMALL, "other marker, capacity test first"},
      {"sm4_ecb_decrypt", &aes_marked, 32, VN_CODEC_OTHER_MARKER, "other marker"},
      {"sm4_ecb_decrypt", &sm_marked, 32, 0, "own marker"},
      {"decode_key", &sm_marked, 32, VN_CODEC_OTHER_MARKER, "SM4 marker to the AES decoder"},
      {"aes_ecb_decrypt", &aes_marked, 32, 0, "own marker"},
      {"aes_cbc_decrypt", &bare, 0, VN_CODEC_TOO_SMALL, "CBC decoders: zero capacity is too small"},
      {"aes_cbc_decrypt", &sm_marked, 32, VN_CODEC_OTHER_MARKER, "other marker"},
      {"sm4_cbc_decrypt", &aes_marked, 32, VN_CODEC_OTHER_MARKER, "other marker"},
      {"sm4_cbc_decrypt", &sm_marked, 31, VN_CODEC_TOO_SMALL, "own marker, plaintext does not fit"},
      {"sm4_cbc_decrypt", &sm_marked, 32, 0, "own marker"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::string(row.export_name) + ": " + row.why);
    const Result r = run(find(row.export_name), key, iv, *row.input, row.capacity);
    EXPECT_EQ(r.code, row.expected);
  }

  // Argument tests come before everything else, for every export.
  uint32_t cap = 0;
  unsigned char out[64];
  const unsigned char *d = data.data();
  const unsigned char *k = key.data();
  const unsigned char *v = iv.data();
  // Each call breaks one argument: a zero input length, a null input, key, vector, output or
  // capacity pointer, or a key or vector length of 15 or 17. cap is zero throughout, but for the
  // two CBC decoder cases zero capacity would give TOO_SMALL, so those show the argument test
  // comes first.
  const std::vector<std::function<int32_t()>> bad = {
      [&] { return vn_sdkcore_encode_key(d, 0, k, 16, out, &cap); },
      [&] { return vn_sdkcore_encode_key(nullptr, 3, k, 16, out, &cap); },
      [&] { return vn_sdkcore_encode_key(d, 3, short_key.data(), 15, out, &cap); },
      [&] { return vn_sdkcore_encode_key(d, 3, long_key.data(), 17, out, &cap); },
      [&] { return vn_sdkcore_encode_key(d, 3, nullptr, 16, out, &cap); },
      [&] { return vn_sdkcore_encode_key(d, 3, k, 16, nullptr, &cap); },
      [&] { return vn_sdkcore_encode_key(d, 3, k, 16, out, nullptr); },
      [&] { return vn_sdkcore_decode_key(d, 0, k, 16, out, &cap); },
      [&] { return vn_sdkcore_encode_sm4key(d, 3, k, 15, out, &cap); },
      [&] { return vn_sdkcore_decode_sm4key(d, 3, k, 17, out, &cap); },
      [&] { return vn_sdkcore_aes_ecb_encrypt(k, 15, d, 3, out, &cap); },
      [&] { return vn_sdkcore_aes_ecb_decrypt(k, 16, d, 0, out, &cap); },
      [&] { return vn_sdkcore_sm4_ecb_encrypt(k, 16, nullptr, 3, out, &cap); },
      [&] { return vn_sdkcore_sm4_ecb_decrypt(k, 16, d, 3, nullptr, &cap); },
      [&] { return vn_sdkcore_aes_cbc_encrypt(k, 16, v, 15, d, 3, out, &cap); },
      [&] { return vn_sdkcore_aes_cbc_decrypt(k, 16, nullptr, 16, d, 3, out, &cap); },
      [&] { return vn_sdkcore_sm4_cbc_encrypt(k, 16, v, 17, d, 3, out, &cap); },
      [&] { return vn_sdkcore_sm4_cbc_decrypt(k, 16, v, 16, d, 0, out, &cap); },
      [&] { return vn_sdkcore_decode(d, 0, out, &cap); },
      [&] { return vn_sdkcore_decode_sm4(nullptr, 3, out, &cap); },
      [&] { return vn_sdkcore_decode_config(d, 3, nullptr, &cap); },
      [&] { return vn_sdkcore_encode_aes_content(d, 0, out, &cap); },
      [&] { return vn_sdkcore_decode_aes_content(d, 0, out, &cap); },
      [&] { return vn_sdkcore_encode_sm_content(nullptr, 3, out, &cap); },
      [&] { return vn_sdkcore_decode_sm_content(d, 3, out, nullptr); },
  };
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_EQ(bad[i](), VN_CODEC_BAD_ARGUMENT) << "case " << i;
}

TEST(Codec, MarkersSelectTheCipher) {
  const Bytes key(16, 0x5A);
  const Bytes data = bytes_of("marker test plaintext");
  for (const Alg alg : {Alg::kAes, Alg::kSm4}) {
    const bool aes = alg == Alg::kAes;
    const std::string body = oracle_encode(alg, key, data, nullptr);
    const std::string own = aes ? "__&AE&__" : "__&SM&__";
    const Export &ecb = find(aes ? "decode_key" : "decode_sm4key");
    // The key is passed as the vector too; ECB exports ignore it. The output with the marker must
    // match the output without it.
    const Result bare = run(ecb, key, key, bytes_of(body), 64);
    const Result marked = run(ecb, key, key, bytes_of(own + body), 64);
    ASSERT_EQ(bare.code, 0);
    ASSERT_EQ(marked.code, 0);
    EXPECT_EQ(bare.out, marked.out);
    EXPECT_EQ(marked.len, data.size());
    // A text that is only the marker has an empty body and result.
    const Result only = run(ecb, key, key, bytes_of(own), 64);
    EXPECT_EQ(only.code, 0);
    EXPECT_EQ(only.len, 0u);
    // Shorter than a marker: read as a bare body, never past the text.
    const Result tiny = run(ecb, key, key, bytes_of("__&AE"), 64);
    EXPECT_EQ(tiny.code, 0);
  }
}

// The text of a CBC decoder without a marker must look like UTF-8 text in
// its first 100 bytes, two-byte sequences excluded; a marked text is
// returned as it is.
TEST(Codec, CbcPlausibilityRule) {
  const Bytes key(16, 0x01), iv(16, 0x02);
  struct Case {
    std::string plain;
    bool kept;
  };
  // kept says whether the CBC decoder returns the text or an empty result. Only two-byte
  // sequences, stray continuation bytes and broken sequences within the first 100 bytes empty it.
  const Case cases[] = {
      {"plain ascii", true},
      {"\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97", true},  // three-byte characters
      {"caf\xc3\xa9", false},                          // a two-byte character
      {"\xc3\xa9t\xc3\xa9", false},
      {"abc\x80", false},                              // stray continuation byte
      {"\xf0\x9f\x98\x80 four", true},                 // four-byte sequence
      {"\xe4\xb8z", false},                            // broken sequence
      {std::string(120, 'a') + "\xc3\xa9", true},      // past the first 100 bytes
  };
  for (const char *pair : {"aes", "sm4"}) {
    const Export &enc = find((std::string(pair) + "_cbc_encrypt").c_str());
    const Export &dec = find((std::string(pair) + "_cbc_decrypt").c_str());
    const std::string marker = std::string(pair) == "aes" ? "__&AE&__" : "__&SM&__";
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(pair) + " " + c.plain);
      const Result e = run(enc, key, iv, bytes_of(c.plain), 400);
      ASSERT_EQ(e.code, 0);
      const Result d = run(dec, key, iv, bytes_of(text_of(e)), 400);
      ASSERT_EQ(d.code, 0);
      // A rejected text comes back as length 0 with every capacity byte zero, not as an error.
      EXPECT_EQ(text_of(d), c.kept ? c.plain : "");
      if (!c.kept) {
        for (auto b : d.out) ASSERT_EQ(b, 0);
      }
      // With its own marker in front, the decoder returns the plaintext without applying the rule.
      const Result m = run(dec, key, iv, bytes_of(marker + text_of(e)), 400);
      ASSERT_EQ(m.code, 0);
      EXPECT_EQ(text_of(m), c.plain);
    }
    // An implausible result is emptied even when it would not fit: that
    // is success, not a refusal.
    const Result e = run(enc, key, iv, bytes_of("caf\xc3\xa9"), 64);
    // The 24 characters pass the text bound, but 24 is below the 32-byte plaintext buffer. The
    // implausible text is emptied with status 0, while the plausible "cafe" with the same capacity
    // is refused as TOO_SMALL.
    const Result d = run(dec, key, iv, bytes_of(text_of(e)), 24);
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.len, 0u);
    const Result ok = run(enc, key, iv, bytes_of("cafe"), 64);
    EXPECT_EQ(run(dec, key, iv, bytes_of(text_of(ok)), 24).code, VN_CODEC_TOO_SMALL);
  }
}

TEST(Codec, PlausibleTextWalk) {
  // A 0xFF lead followed by seven continuation bytes is accepted, as is the 'a' and the zero after
  // it.
  const unsigned char seq[] = {0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 'a', 0};
  EXPECT_TRUE(plausible_text(seq, sizeof seq, sizeof seq));
  const unsigned char cut[] = {'a', 0xE0, 0x80, 0x80};
  // A sequence that starts below the limit is checked to its end.
  EXPECT_TRUE(plausible_text(cut, 4, 2));
  // 'b' at index 3 stands where the sequence begun by 0xE0 needs a continuation byte.
  const unsigned char bad[] = {'a', 0xE0, 0x80, 'b'};
  EXPECT_FALSE(plausible_text(bad, 4, 2));
  // Never read past the buffer.
  const unsigned char end[] = {'a', 0xF0, 0x80};
  // 0xF0 calls for three continuation bytes, but only one remains; the walk answers false rather
  // than reading past the 3 bytes.
  EXPECT_FALSE(plausible_text(end, 3, 3));
}

TEST(Codec, LengthAndPaddingRules) {
  const Bytes key(16, 0x77);
  const Export &enc = find("encode_sm4key");
  const Export &dec = find("decode_sm4key");
  // 3, 16 and 32 bytes give 16, 32 and 48 bytes of ciphertext.
  for (auto [n, chars] : {std::pair<size_t, size_t>{3, 24}, {16, 44}, {32, 64}}) {
    const Result r = run(enc, key, key, Bytes(n, 'q'), 100);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.len, chars);
  }
  // Trailing zero bytes are enciphered and cut by the length rule.
  Bytes with_zero = bytes_of("abc");
  // "abc", two zeros and 'x' make 6 bytes. The decoder deciphers all of them, but the length stops
  // at the first zero, which gives 3.
  with_zero.insert(with_zero.end(), {0, 0, 'x'});
  const Result e = run(enc, key, key, with_zero, 100);
  const Result d = run(dec, key, key, bytes_of(text_of(e)), 100);
  ASSERT_EQ(d.code, 0);
  EXPECT_EQ(d.len, 3u);
  EXPECT_EQ(d.out[5], 'x');  // the bytes after the zero are still there
  // The text passed with its terminating zero byte decodes the same.
  Bytes terminated = bytes_of(text_of(e));
  // A zero byte at the end of the text is ignored, so the output is byte for byte the same.
  terminated.push_back(0);
  EXPECT_EQ(run(dec, key, key, terminated, 100).out, d.out);
  // A trailing partial block is dropped: 32 bytes of ciphertext cut to 20.
  const Result two = run(enc, key, key, bytes_of("0123456789abcdefXYZ"), 100);
  // 19 bytes pad to 32 and encode to 44 characters. Keeping 28 characters decodes to 21 bytes, of
  // which only the whole first block is deciphered, so the result is its 16 characters.
  std::string cut = text_of(two).substr(0, 28);  // 21 bytes
  const Result part = run(dec, key, key, bytes_of(cut), 100);
  ASSERT_EQ(part.code, 0);
  EXPECT_EQ(part.len, 16u);
  EXPECT_EQ(text_of(part), "0123456789abcdef");
}

// Four threads call the caller-key encoders at the same time, alternating SM4 and AES with keys of
// their own, 500 times each.
TEST(Codec, ConcurrentCallsKeepTheirOwnKeys) {
  std::vector<std::thread> threads;
  // Each thread counts only into its own slot, so the threads never write the same element.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      const Bytes key(16, static_cast<unsigned char>(t + 1));
      const Bytes data(100, static_cast<unsigned char>('a' + t));
      const std::string expected = oracle_encode(t % 2 ? Alg::kAes : Alg::kSm4, key, data, nullptr);
      for (int i = 0; i < 500; ++i) {
        unsigned char out[200];
        uint32_t cap = sizeof out;
        const int32_t code = t % 2 ? vn_sdkcore_encode_key(data.data(), 100, key.data(), 16, out, &cap)
                                   : vn_sdkcore_encode_sm4key(data.data(), 100, key.data(), 16, out, &cap);
        // Any call that fails or gives a text other than its own key's oracle result counts as a
        // failure.
        if (code != 0 || std::string(out, out + cap) != expected) ++failures[t];
      }
    });
  }
  for (auto &th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
