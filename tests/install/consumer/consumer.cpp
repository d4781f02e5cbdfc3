// A C++ program built against the installed library: every installed public
// header must compile as C++ with C linkage for the interface.
#include "all_headers.h"

#include <cstdio>
#include <string>

int main() {
  const std::string expected =
      R"({"version": "1.52.0","arch": "arm64-v8a","system":"OHOS","desc":"info"})";
  char record[128];
  uint32_t len = sizeof record;
  if (vn_sdkcore_business_info(record, &len) != 0 || len != expected.size() ||
      record != expected) {
    std::fprintf(stderr, "unexpected business record: %s\n", record);
    return 1;
  }
  std::printf("C++ consumer: %s\n", record);
  return 0;
}
