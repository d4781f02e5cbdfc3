// Fuzzes every content codec export with untrusted text, keys, vectors and
// capacities: none may crash, read past its inputs or write past the
// capacity it was given. The output buffer is exactly the capacity plus
// guard bytes that must come back untouched; the inputs are copied into
// buffers of exactly their length so the address sanitizer sees any read
// past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vornaltcore/crypto.h"

namespace {

using Builtin = int32_t (*)(const unsigned char *, uint32_t, unsigned char *, uint32_t *);
using Keyed = int32_t (*)(const unsigned char *, uint32_t, const unsigned char *, uint32_t,
                          unsigned char *, uint32_t *);
using Ecb = int32_t (*)(const unsigned char *, uint32_t, const unsigned char *, uint32_t,
                        unsigned char *, uint32_t *);
using Cbc = int32_t (*)(const unsigned char *, uint32_t, const unsigned char *, uint32_t,
                        const unsigned char *, uint32_t, unsigned char *, uint32_t *);

const Builtin kBuiltin[] = {vn_sdkcore_decode,           vn_sdkcore_decode_sm4,
                            vn_sdkcore_decode_config,    vn_sdkcore_decode_aes_content,
                            vn_sdkcore_decode_sm_content, vn_sdkcore_encode_aes_content,
                            vn_sdkcore_encode_sm_content};
const Keyed kKeyed[] = {vn_sdkcore_decode_key, vn_sdkcore_decode_sm4key, vn_sdkcore_encode_key,
                        vn_sdkcore_encode_sm4key};
const Ecb kEcb[] = {vn_sdkcore_aes_ecb_decrypt, vn_sdkcore_sm4_ecb_decrypt,
                    vn_sdkcore_aes_ecb_encrypt, vn_sdkcore_sm4_ecb_encrypt};
const Cbc kCbc[] = {vn_sdkcore_aes_cbc_decrypt, vn_sdkcore_sm4_cbc_decrypt,
                    vn_sdkcore_aes_cbc_encrypt, vn_sdkcore_sm4_cbc_encrypt};
constexpr unsigned kExports = 7 + 4 + 4 + 4;

constexpr std::size_t kGuard = 32;
constexpr unsigned char kGuardByte = 0xA5;

struct Reader {
  const uint8_t *p;
  std::size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::vector<unsigned char> take(std::size_t want) {
    const std::size_t k = want < n ? want : n;
    std::vector<unsigned char> v(p, p + k);
    p += k;
    n -= k;
    return v;
  }
};

// A heap copy of exactly v.size() bytes (never null).
struct Exact {
  unsigned char *p;
  explicit Exact(const std::vector<unsigned char> &v)
      : p(static_cast<unsigned char *>(std::malloc(v.empty() ? 1 : v.size()))) {
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
  }
  ~Exact() { std::free(p); }
  Exact(const Exact &) = delete;
  Exact &operator=(const Exact &) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  Reader in{data, size};
  const unsigned which = in.byte() % kExports;
  // Capacity: mostly small and near block sizes, sometimes up to 64 KiB.
  const uint8_t c0 = in.byte(), c1 = in.byte();
  const uint32_t capacity = (c0 & 0x80) ? (uint32_t{c0} & 0x7Fu) << 9 | uint32_t{c1} << 1 : c1;
  const auto key = in.take(in.byte() % 40);
  const auto iv = in.take(in.byte() % 40);
  const auto text = in.take(in.n);

  std::vector<unsigned char> out(capacity + kGuard, kGuardByte);
  uint32_t out_len = capacity;
  const Exact t(text), k(key), v(iv);
  const auto text_len = static_cast<uint32_t>(text.size());
  const auto key_len = static_cast<uint32_t>(key.size());
  const auto iv_len = static_cast<uint32_t>(iv.size());

  int32_t status;
  if (which < 7) {
    status = kBuiltin[which](t.p, text_len, out.data(), &out_len);
  } else if (which < 11) {
    status = kKeyed[which - 7](t.p, text_len, k.p, key_len, out.data(), &out_len);
  } else if (which < 15) {
    status = kEcb[which - 11](k.p, key_len, t.p, text_len, out.data(), &out_len);
  } else {
    status = kCbc[which - 15](k.p, key_len, v.p, iv_len, t.p, text_len, out.data(), &out_len);
  }

  for (std::size_t i = capacity; i < out.size(); ++i) {
    if (out[i] != kGuardByte) std::abort();  // written past the capacity
  }
  if (status == 0 && out_len > capacity) std::abort();  // reports more than fits
  return 0;
}
