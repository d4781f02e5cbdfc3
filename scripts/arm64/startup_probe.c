/* Loads a library with every symbol bound at load time (RTLD_NOW), which
 * runs its constructors: for libvornaltcore.so, the registration of the
 * Node-API module. Without an argument it does everything else the same and
 * loads nothing, so the difference of the two runs' instruction counts is
 * the cost of loading and registering. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char **argv) {
  (void)dlerror(); /* binds the loader's interface in both runs */
  if (argc < 2) return 0;
  void *lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "dlopen failed: %s\n", dlerror());
    return 1;
  }
  return 0;
}
