// Writing a file under a temporary name beside its destination and renaming
// it into place only when it is complete, so that a reader of the
// destination sees the old file or the whole new one, never a part.
#pragma once

#include <string>

#include "common/fd.h"

namespace vn::common {

class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  // Removes the file unless commit() renamed it.
  ~TempFile();

  // Creates "<prefix><16 random hex digits>.tmp" in the directory of
  // `dest_path` (mode 0666 under the umask); false when it cannot.
  bool create(const char *dest_path, const char *prefix);
  // Closes and renames over the destination; false (file removed) on
  // failure.
  bool commit();

  int fd() const noexcept { return fd_.get(); }
  const std::string &path() const noexcept { return path_; }

 private:
  std::string path_;
  std::string dest_;
  Fd fd_;
};

}  // namespace vn::common
