/* Loads libvornaltcore.so into a plain C process, with every symbol bound
 * at load time, and calls the native interface. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen failed: %s\n", dlerror());
    return 1;
  }
  int32_t (*info)(char *, uint32_t *) =
      (int32_t (*)(char *, uint32_t *))dlsym(lib, "vn_sdkcore_info");
  const char *version = (const char *)dlsym(lib, "__VORNALT_LIBSDKCORE_VERSION__");
  if (info == NULL || version == NULL) {
    fprintf(stderr, "missing symbol\n");
    return 1;
  }
  char record[128];
  uint32_t len = sizeof record;
  if (info(record, &len) != 0 || len != 71 || strcmp(version, "3.40.0") != 0) {
    fprintf(stderr, "unexpected record\n");
    return 1;
  }
  printf("%s\n", record);
  dlclose(lib);
  return 0;
}
