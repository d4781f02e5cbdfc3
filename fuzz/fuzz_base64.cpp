// Fuzzes the lenient base64 decoder against a plain reference decoder
// written straight from its rules (skip bytes outside the alphabet, stop at
// the first '=', a trailing group of 2 or 3 characters gives 1 or 2 bytes,
// a lone trailing character gives nothing), and checks that encoding then
// decoding gives the input back. Every implementation this machine runs
// meets the same input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/base64/base64.h"
#include "crypto/encoding.h"

using namespace vn::crypto;

namespace {

int value_of(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::vector<unsigned char> reference_decode(const uint8_t *text, std::size_t n) {
  std::vector<unsigned char> out;
  uint32_t group = 0;
  int held = 0;
  for (std::size_t i = 0; i < n && text[i] != '='; ++i) {
    const int v = value_of(text[i]);
    if (v < 0) continue;
    group = group << 6 | static_cast<uint32_t>(v);
    if (++held == 4) {
      out.push_back(static_cast<unsigned char>(group >> 16));
      out.push_back(static_cast<unsigned char>(group >> 8));
      out.push_back(static_cast<unsigned char>(group));
      group = 0;
      held = 0;
    }
  }
  if (held >= 2) {
    group <<= 6 * (4 - held);
    out.push_back(static_cast<unsigned char>(group >> 16));
    if (held == 3) out.push_back(static_cast<unsigned char>(group >> 8));
  }
  return out;
}

void check(const uint8_t *data, std::size_t size, const std::vector<unsigned char> &expected) {
  uint64_t len = 0;
  unsigned char *got = base64_decode(data, size, &len);
  if (got == nullptr) return;  // out of memory
  if (len != expected.size() || (len > 0 && std::memcmp(got, expected.data(), len) != 0)) {
    std::abort();
  }
  std::free(got);

  if (base64_decoded_length(data, size) != expected.size()) std::abort();

  // The bound is floor(3n / 4): an exact buffer of that size must hold it.
  const std::size_t bound = size * 3 / 4;
  auto *exact = static_cast<unsigned char *>(std::malloc(bound == 0 ? 1 : bound));
  if (base64_decode_into(data, size, exact) != expected.size()) std::abort();
  if (!expected.empty() && std::memcmp(exact, expected.data(), expected.size()) != 0) std::abort();
  std::free(exact);

  uint64_t text_len = 0;
  unsigned char *text = base64_encode(data, size, &text_len);
  if (text == nullptr) return;
  std::vector<unsigned char> scalar_text(text_len + 1);
  if (base64_scalar_impl.encode(data, size, scalar_text.data()) != text_len ||
      std::memcmp(text, scalar_text.data(), text_len) != 0) {
    std::abort();
  }
  unsigned char *back = base64_decode(text, text_len, &len);
  if (back == nullptr || len != size || (size > 0 && std::memcmp(back, data, size) != 0)) {
    std::abort();
  }
  std::free(back);
  std::free(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  static const std::vector<const char *> paths = [] {
    const char *names[8];
    const int n = base64_dispatch.names(names, 8);
    return std::vector<const char *>(names, names + (n < 8 ? n : 8));
  }();
  const auto expected = reference_decode(data, size);
  for (const char *path : paths) {
    base64_dispatch.use(path);
    check(data, size, expected);
  }
  return 0;
}
