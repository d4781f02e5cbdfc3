// Writing a file under a temporary name beside its destination and renaming
// it into place only when it is complete, so that a reader of the
// destination sees the old file or the whole new one, never a part.
#pragma once

#include <string>

#include "common/fd.h"

namespace vn::common {

class TempFile {
 public:
  // How the file lives until commit: under a visible temporary name, or,
  // where the file system offers it (O_TMPFILE), with no name at all, so
  // that a process killed before commit leaves nothing behind.
  enum class Naming { kNamed, kUnnamedIfSupported };

  TempFile() = default;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  // Removes the file unless commit() renamed it.
  ~TempFile();

  // Creates the file in the directory of `dest_path` (permission bits
  // `mode` under the umask): unnamed when asked for and supported, else
  // named "<prefix><16 random hex digits>.tmp". False when it cannot.
  bool create(const char *dest_path, const char *prefix, Naming naming = Naming::kNamed,
              unsigned mode = 0666);
  // Closes and puts the file at the destination (rename over it; an
  // unnamed file is linked in first); false (nothing left) on failure.
  bool commit();

  int fd() const noexcept { return fd_.get(); }
  // The temporary name; empty for an unnamed file.
  const std::string &path() const noexcept { return path_; }
  bool unnamed() const noexcept { return unnamed_; }

 private:
  bool create_named();
  bool commit_unnamed();

  std::string path_;
  std::string dest_;
  std::string dir_;     // directory of the destination, with its "/"
  std::string prefix_;
  unsigned mode_ = 0666;
  bool unnamed_ = false;
  Fd fd_;
};

}  // namespace vn::common
