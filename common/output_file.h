// An output written whole or not at all. Over a regular file, or where
// nothing exists yet, the bytes go to a new file beside the destination
// that takes its place only when complete: after a failure or a kill the
// destination is its old self byte for byte or the whole new output. A
// FIFO or a character device, where the rules allow one, is written
// directly, as a stream.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "common/fd.h"
#include "common/temp_file.h"

namespace vn::common {

class OutputFile {
 public:
  struct Rules {
    // A symbolic link at the path: written through (the link stays, its
    // final target is replaced) or refused.
    bool follow_links = true;
    // A FIFO with a reader or a character device (/dev/null), or a file
    // reached through a descriptor's link (/dev/stdout): written directly,
    // or refused.
    bool allow_streams = false;
    // Permission bits of a new file (under the umask); a replaced file
    // keeps no more than its own.
    unsigned mode = 0666;
  };

  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  // Discards everything written unless commit() succeeded.
  ~OutputFile() = default;

  // Prepares the output at `path` (temporary names start with `prefix`).
  // False, errno set, when it cannot: a kind of file the rules refuse
  // (EEXIST), a FIFO without a reader (ENXIO), or no new file can be made.
  bool open(const char *path, const char *prefix, const Rules &rules);

  int fd() const noexcept { return direct_.ok() ? direct_.get() : temp_.fd(); }
  bool direct() const noexcept { return direct_.ok(); }
  // What was at the destination (after links) when open() ran, if anything.
  const std::optional<struct stat> &existing() const noexcept { return existing_; }

  // Puts the output in place (or closes the stream); false on failure, and
  // then a regular destination is as it was.
  bool commit();

 private:
  TempFile temp_;
  Fd direct_;
  std::optional<struct stat> existing_;
};

// The path a symbolic link at `path` finally names (links of the last
// component followed, as open() would); `path` itself when it is no link.
// False after too many links (ELOOP), and for a link of /proc (EXDEV): a
// descriptor's link names no file that could be replaced.
bool final_target(const std::string &path, std::string &out);

}  // namespace vn::common
