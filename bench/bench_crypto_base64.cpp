// Base64 text forms, ours beside OpenSSL's EVP_EncodeBlock/EVP_DecodeBlock.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "crypto/encoding.h"

namespace {

std::vector<unsigned char> input(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
  return v;
}

void encode_ours(benchmark::State &state) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> out(data.size() / 3 * 4 + 8);
  for (auto _ : state) benchmark::DoNotOptimize(base64_encode_into(data.data(), data.size(), out.data()));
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
void decode_ours(benchmark::State &state) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> text(data.size() / 3 * 4 + 8), out(data.size() + 8);
  const uint64_t n = base64_encode_into(data.data(), data.size(), text.data());
  for (auto _ : state) benchmark::DoNotOptimize(base64_decode_into(text.data(), n, out.data()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void decode_openssl(benchmark::State &state) {
  const auto data = input(static_cast<size_t>(state.range(0)));
  std::vector<unsigned char> text(data.size() / 3 * 4 + 8), out(data.size() + 8);
  const int n = EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size()));
  for (auto _ : state) benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), text.data(), n));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(encode_ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(encode_openssl)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(decode_ours)->Arg(64)->Arg(1024)->Arg(1 << 20);
BENCHMARK(decode_openssl)->Arg(64)->Arg(1024)->Arg(1 << 20);

BENCHMARK_MAIN();
