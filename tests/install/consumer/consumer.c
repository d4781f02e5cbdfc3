/* A C program built against the installed library: every installed public
 * header must compile as C, and the library must link and answer. */
#include "all_headers.h"

#include <stdio.h>
#include <string.h>

int main(void) {
  static const char expected[] =
      "{\"version\": \"3.40.0\",\"arch\": \"arm64-v8a\",\"system\":\"OHOS\",\"desc\":\"info\"}";
  char record[128];
  uint32_t len = sizeof record;
  if (vn_sdkcore_info(record, &len) != 0 || len != strlen(expected) ||
      strcmp(record, expected) != 0) {
    fprintf(stderr, "unexpected version record: %s\n", record);
    return 1;
  }
  if (strcmp(__VORNALT_LIBSDKCORE_VERSION__, "3.40.0") != 0) {
    fprintf(stderr, "unexpected version symbol: %s\n", __VORNALT_LIBSDKCORE_VERSION__);
    return 1;
  }
  printf("C consumer: %s\n", record);
  return 0;
}
