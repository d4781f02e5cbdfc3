// Block ciphers and digests side by side with OpenSSL's libcrypto in the
// same run, plus the codec exports end to end. Names: <primitive>/<who>,
// `who` being "ours[:path]" or "openssl"; compare bytes_per_second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypto/aes/aes.h"
#include "crypto/sha256/sha256.h"
#include "crypto/sm3.h"
#include "crypto/sm3/sm3_impl.h"
#include "crypto/sm4/sm4.h"
#include "vornaltcore/crypto.h"

using namespace vn::crypto;

namespace {

// One key for every cipher run, ours and OpenSSL, so both encrypt the same data under the same
// key.
const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Message sizes in bytes: one block, 1 KiB and 16 KiB, read back as state.range(0).
const std::vector<int64_t> kSizes = {16, 1024, 16384};

std::vector<unsigned char> input(size_t n) {
  std::vector<unsigned char> v(n);
  // Byte i is (i * 31 + 7) mod 256, the same for every benchmark of a given size.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
  return v;
}

void set_bytes(benchmark::State &state) {
  // Total bytes over all iterations, from which the library reports bytes_per_second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Digests.

void digest_openssl(benchmark::State &state, const char *name) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  // Fetched once outside the loop. Each iteration runs init, update and final on one context, so
  // per-message set-up is timed.
  EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  unsigned char out[32];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  set_bytes(state);
}

void sm3_ours(benchmark::State &state, const char *path) {
  // Selects the implementation before the input is built; path comes from the names register_all
  // gathered.
  sm3_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  unsigned char out[32];
  for (auto _ : state) {
    sm3_digest(data.data(), static_cast<uint32_t>(data.size()), out, 32);
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

void sha256_ours(benchmark::State &state, const char *path) {
  sha256_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  unsigned char out[32];
  for (auto _ : state) {
    sha256_digest(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state);
}

// Block ciphers, ECB. "keyed" variants set the key once; the others set it
// for every message, as the codec exports do.

void cipher_openssl(benchmark::State &state, const char *name, bool rekey) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(data.size() + 16);
  EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey, nullptr);
  // Padding is off: with input a multiple of 16, EncryptUpdate writes exactly as many bytes as it
  // reads and no final call is needed.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int len = 0;
  for (auto _ : state) {
    // A null cipher keeps the one already set and only reloads the key, so rekey runs time key
    // set-up for each message.
    if (rekey) EVP_EncryptInit_ex(ctx, nullptr, nullptr, kKey, nullptr);
    EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  set_bytes(state);
}

void sm4_ours(benchmark::State &state, const char *path, bool rekey) {
  sm4_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(data.size());
  uint32_t rk[32];
  // Built once and used only by the keyed runs.
  sm4_expand(kKey, rk, false);
  for (auto _ : state) {
    if (rekey) {
      // sm4_encrypt_with_key builds the schedule inside each call. blocks = size / 16, so 16384
      // bytes give 1024 blocks.
      sm4_encrypt_with_key(kKey, data.data(), out.data(), data.size() / 16);
    } else {
      sm4_crypt(rk, data.data(), out.data(), data.size() / 16);
    }
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

void aes_ours(benchmark::State &state, const char *path, bool rekey) {
  aes_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(data.size());
  AesSchedule s;
  aes128_expand(kKey, &s, false);
  for (auto _ : state) {
    // Rekey runs rebuild the AES schedule for each message; keyed runs reuse the one built above.
    if (rekey) aes128_expand(kKey, &s, false);
    aes128_encrypt(&s, data.data(), out.data(), data.size() / 16);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

// The codec exports end to end (key expansion, padding, cipher, base64).

using Encode = int32_t (*)(const unsigned char *, uint32_t, unsigned char *, uint32_t *);

void codec_encode(benchmark::State &state, Encode encode) {
  auto data = input(static_cast<size_t>(state.range(0)));
  // Sets the low bit of every byte, so no input byte is zero.
  for (auto &b : data) b |= 1;
  std::vector<unsigned char> out(data.size() * 2 + 64);
  for (auto _ : state) {
    // cap is reset each iteration because it is passed by pointer as the output capacity and the
    // call may overwrite it.
    uint32_t cap = static_cast<uint32_t>(out.size());
    encode(data.data(), static_cast<uint32_t>(data.size()), out.data(), &cap);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

void codec_decode(benchmark::State &state, Encode encode, Encode decode) {
  auto data = input(static_cast<size_t>(state.range(0)));
  for (auto &b : data) b |= 1;
  std::vector<unsigned char> text(data.size() * 2 + 64), out(text.size());
  uint32_t text_len = static_cast<uint32_t>(text.size());
  // Encoded once, untimed, with the matching encoder; the loop times only decoding this text.
  encode(data.data(), static_cast<uint32_t>(data.size()), text.data(), &text_len);
  for (auto _ : state) {
    uint32_t cap = static_cast<uint32_t>(out.size());
    decode(text.data(), text_len, out.data(), &cap);
    benchmark::DoNotOptimize(out.data());
  }
  set_bytes(state);
}

// What the SM4 content encoder does, with OpenSSL: zero padding to whole
// blocks (a whole block more when the data ends on a boundary), SM4-ECB
// with the key set for the message, base64.
void codec_sm4_encode_openssl(benchmark::State &state) {
  auto data = input(static_cast<size_t>(state.range(0)));
  for (auto &b : data) b |= 1;
  // Rounds up past the data to whole blocks: 16 gives (16 + 16) & ~15 = 32, 20 gives 32, and 1024
  // gives 1040.
  const size_t padded = (data.size() + 16) & ~size_t{15};
  std::vector<unsigned char> block(padded), cipher(padded + 16), out(padded * 2 + 4);
  EVP_CIPHER *sm4 = EVP_CIPHER_fetch(nullptr, "SM4-ECB", nullptr);
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, sm4, nullptr, kKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int len = 0;
  for (auto _ : state) {
    std::memcpy(block.data(), data.data(), data.size());
    std::memset(block.data() + data.size(), 0, padded - data.size());
    // Reloads the key for each message, matching the rekeying the encoder does.
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, kKey, nullptr);
    EVP_EncryptUpdate(ctx, cipher.data(), &len, block.data(), static_cast<int>(padded));
    // len is the enciphered length, equal to padded because padding is off.
    EVP_EncodeBlock(out.data(), cipher.data(), len);
    benchmark::DoNotOptimize(out.data());
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(sm4);
  set_bytes(state);
}

// Copies up to 8 path names from a dispatcher into owned strings.
std::vector<std::string> paths(const vn::crypto::ImplChoice &choice) {
  const char *n[8];
  const int count = choice.names(n, 8);
  return {n, n + (count < 8 ? count : 8)};
}

int register_all() {
  auto sizes = [](benchmark::internal::Benchmark *b) {
    for (auto s : kSizes) b->Arg(s);
  };
  // Static so these strings, whose c_str pointers are bound into the registered benchmarks,
  // outlive register_all.
  static std::vector<std::string> keep_sm3 = paths(sm3_dispatch);
  for (const auto &p : keep_sm3) {
    benchmark::RegisterBenchmark(("sm3/ours:" + p).c_str(), sm3_ours, p.c_str())->Apply(sizes);
  }
  benchmark::RegisterBenchmark("sm3/openssl", digest_openssl, "SM3")->Apply(sizes);
  for (const auto &p : paths(sha256_dispatch)) {
    static std::vector<std::string> keep;
    keep.push_back(p);
    benchmark::RegisterBenchmark(("sha256/ours:" + p).c_str(), sha256_ours, keep.back().c_str())
        ->Apply(sizes);
  }
  benchmark::RegisterBenchmark("sha256/openssl", digest_openssl, "SHA256")->Apply(sizes);
  static std::vector<std::string> keep_sm4 = paths(sm4_dispatch);
  for (const auto &p : keep_sm4) {
    benchmark::RegisterBenchmark(("sm4_ecb_keyed/ours:" + p).c_str(), sm4_ours, p.c_str(), false)
        ->Apply(sizes);
    benchmark::RegisterBenchmark(("sm4_ecb_rekey/ours:" + p).c_str(), sm4_ours, p.c_str(), true)
        ->Apply(sizes);
  }
  benchmark::RegisterBenchmark("sm4_ecb_keyed/openssl", cipher_openssl, "SM4-ECB", false)->Apply(sizes);
  benchmark::RegisterBenchmark("sm4_ecb_rekey/openssl", cipher_openssl, "SM4-ECB", true)->Apply(sizes);
  static std::vector<std::string> keep_aes = paths(aes_dispatch);
  for (const auto &p : keep_aes) {
    benchmark::RegisterBenchmark(("aes128_ecb_keyed/ours:" + p).c_str(), aes_ours, p.c_str(), false)
        ->Apply(sizes);
    benchmark::RegisterBenchmark(("aes128_ecb_rekey/ours:" + p).c_str(), aes_ours, p.c_str(), true)
        ->Apply(sizes);
  }
  benchmark::RegisterBenchmark("aes128_ecb_keyed/openssl", cipher_openssl, "AES-128-ECB", false)->Apply(sizes);
  benchmark::RegisterBenchmark("aes128_ecb_rekey/openssl", cipher_openssl, "AES-128-ECB", true)->Apply(sizes);
  // Restore the fastest paths before the codec runs.
  benchmark::RegisterBenchmark("codec_sm4_encode/ours", [](benchmark::State &s) {
    // Earlier runs leave each dispatcher on the last path they selected, so the first listed path
    // is put back for SM4 and AES.
    sm4_dispatch.use(paths(sm4_dispatch).front().c_str());
    aes_dispatch.use(paths(aes_dispatch).front().c_str());
    codec_encode(s, vn_sdkcore_encode_sm_content);
  })->Arg(16)->Arg(1024)->Arg(1 << 20);
  benchmark::RegisterBenchmark("codec_sm4_encode/openssl", codec_sm4_encode_openssl)
      ->Arg(16)->Arg(1024)->Arg(1 << 20);
  benchmark::RegisterBenchmark("codec_sm4_decode/ours", codec_decode,
                               vn_sdkcore_encode_sm_content, vn_sdkcore_decode_sm_content)
      ->Arg(1024)->Arg(1 << 20);
  benchmark::RegisterBenchmark("codec_aes_encode/ours", codec_encode, vn_sdkcore_encode_aes_content)
      ->Arg(1024)->Arg(1 << 20);
  benchmark::RegisterBenchmark("codec_aes_decode/ours", codec_decode,
                               vn_sdkcore_encode_aes_content, vn_sdkcore_decode_aes_content)
      ->Arg(1024)->Arg(1 << 20);
  return 0;
}

// Registration runs during static initialization, before the main that BENCHMARK_MAIN defines
// starts the benchmarks.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
