// Base64 text forms, every path of ours beside OpenSSL's
// EVP_EncodeBlock/EVP_DecodeBlock.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "crypto/base64/base64.h"
#include "crypto/encoding.h"

using namespace vn::crypto;

namespace {

// Builds the same input for every path: byte i is (i * 31 + 7) mod 256, so i = 0 gives 7, i = 1
// gives 38 and i = 9 gives 286 mod 256 = 30.
std::vector<unsigned char> input(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
  return v;
}

// Through the public entry points, so the dispatch is part of the cost.
void encode_ours(benchmark::State &state, const char *path) {
  // The path is chosen before the input is built, so every timed call below runs under it.
  base64_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  // Room for 4 characters per 3 input bytes plus 8 spare; for 64 bytes that is 64 / 3 * 4 + 8 =
  // 92, while the padded text takes 22 groups, 88 characters.
  std::vector<unsigned char> out(data.size() / 3 * 4 + 8);
  for (auto _ : state) benchmark::DoNotOptimize(base64_encode_into(data.data(), data.size(), out.data()));
  // Throughput counts input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void encode_openssl(benchmark::State &state) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(data.size() / 3 * 4 + 8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// Decoding is measured per byte of decoded output, like encoding.
void decode_ours(benchmark::State &state, const char *path) {
  base64_dispatch.use(path);
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> text(data.size() / 3 * 4 + 8), out(data.size() + 8);
  // Encoded once, outside the loop, so only decoding is timed; n is the text length.
  const uint64_t n = base64_encode_into(data.data(), data.size(), text.data());
  for (auto _ : state) benchmark::DoNotOptimize(base64_decode_into(text.data(), n, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void decode_openssl(benchmark::State &state) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> text(data.size() / 3 * 4 + 8), out(data.size() + 8);
  // EVP_EncodeBlock returns the characters written, not counting the terminating NUL it adds,
  // which the 8 spare bytes hold.
  const int n = EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size()));
  for (auto _ : state) benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

int register_all() {
  // Sizes are 64 bytes, 1 KiB and 1 MiB (1 << 20 = 1048576).
  auto sizes = [](benchmark::internal::Benchmark *b) { b->Arg(64)->Arg(1024)->Arg(1 << 20); };
  // Static, because each p.c_str() handed to RegisterBenchmark is used only when the benchmark
  // runs, after register_all has returned.
  static std::vector<std::string> names = [] {
    const char *n[8];
    const int count = base64_dispatch.names(n, 8);
    // Clamped to 8 in case names reports more than the array holds.
    return std::vector<std::string>(n, n + (count < 8 ? count : 8));
  }();
  for (const auto &p : names) {
    benchmark::RegisterBenchmark(("base64_encode/ours:" + p).c_str(), encode_ours, p.c_str())->Apply(sizes);
  }
  benchmark::RegisterBenchmark("base64_encode/openssl", encode_openssl)->Apply(sizes);
  for (const auto &p : names) {
    benchmark::RegisterBenchmark(("base64_decode/ours:" + p).c_str(), decode_ours, p.c_str())->Apply(sizes);
  }
  benchmark::RegisterBenchmark("base64_decode/openssl", decode_openssl)->Apply(sizes);
  return 0;
}

// A namespace-scope initializer runs register_all before main, so BENCHMARK_MAIN finds every
// benchmark registered.
const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
