// One scratch directory per fuzzing process under /tmp, removed with
// everything in it when the process exits.
#pragma once

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_support {

inline int remove_entry(const char *p, const struct stat *, int, struct FTW *) {
  return ::remove(p);
}

// Removes `path` and everything below it; links are removed, not followed.
inline void remove_tree(const std::string &path) {
  ::nftw(path.c_str(), remove_entry, 32, FTW_DEPTH | FTW_PHYS);
}

// The directory "/tmp/<stem>XXXXXX" of this process (the same on every
// call with the same stem).
template <const char *Stem>
const std::string &scratch_dir() {
  static const std::string dir = [] {
    std::string tmpl = std::string("/tmp/") + Stem + "XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl;
  }();
  static const bool cleanup = std::atexit([] { remove_tree(dir); }) == 0;
  (void)cleanup;
  return dir;
}

}  // namespace fuzz_support
