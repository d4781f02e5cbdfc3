// Version records of the library and of its package and decompression layer.
#include <cstdio>
#include <cstring>

#include "vornaltcore/module.h"

extern "C" {

// Fixed-size arrays whose length is the string plus its terminator.
const char __VORNALT_LIBSDKCORE_VERSION__[7] = "3.40.0";
const char __VORNALT_LIBSDKCORE_SYSTEM_ARCH__[10] = "arm64-v8a";
const char __VORNALT_LIBSDKCORE_SYSTEM_NAME__[5] = "OHOS";

}  // extern "C"

namespace {

constexpr const char kRecordFormat[] =
    "{\"version\": \"%s\",\"arch\": \"%s\",\"system\":\"%s\",\"desc\":\"%s\"}";

// Fills out with the JSON record and sets *out_len to the record's full length without the
// terminator, even when the buffer was too small, so a caller can ask for the size with a null out
// and retry with *out_len + 1 bytes.
int32_t write_record(char *out, uint32_t *out_len, const char *version,
                     const char *arch, const char *system) {
  if (out_len == nullptr) return 0;
  // A null out means a size query: snprintf with size 0 writes nothing and still returns the full
  // length.
  const uint32_t capacity = out == nullptr ? 0 : *out_len;
  if (capacity > 0) std::memset(out, 0, capacity);
  const int full = std::snprintf(capacity > 0 ? out : nullptr, capacity,
                                 kRecordFormat, version, arch, system, "info");
  *out_len = full < 0 ? 0 : static_cast<uint32_t>(full);
  return 0;
}

}  // namespace

extern "C" {

VN_API int32_t vn_sdkcore_info(char *out, uint32_t *out_len) {
  return write_record(out, out_len, __VORNALT_LIBSDKCORE_VERSION__,
                      __VORNALT_LIBSDKCORE_SYSTEM_ARCH__,
                      __VORNALT_LIBSDKCORE_SYSTEM_NAME__);
}

VN_API int32_t vn_sdkcore_business_info(char *out, uint32_t *out_len) {
  return write_record(out, out_len, "1.52.0", "arm64-v8a", "OHOS");
}

}  // extern "C"
