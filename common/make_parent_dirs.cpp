/*
 * Calls mkdir on each prefix of the path that ends before a '/', so "a/b/c" makes "a" and then
 * "a/b".
 */
#include "common/make_parent_dirs.h"

#include <sys/stat.h>

#include <string>

namespace vn::common {

void make_parent_dirs(const char *path) {
  if (path == nullptr || path[0] == '\0') return;
  std::string copy(path);
  if (copy.back() == '/') copy.pop_back();
  for (std::size_t i = 1; i < copy.size(); ++i) {
    if (copy[i] != '/') continue;
    copy[i] = '\0';
    ::mkdir(copy.c_str(), 0777);
    copy[i] = '/';
  }
}

}  // namespace vn::common
