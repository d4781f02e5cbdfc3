// Progress of a long pack or extraction on a terminal.
//
// The package exports run to completion without callbacks, so a second
// thread watches how many bytes this process has written so far (Linux
// /proc/self/io) against the total counted before the run, and redraws one
// status line on standard error. Nothing is shown when standard error is not
// a terminal, with --quiet, or where the counter cannot be read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vn::vornalt {

class Progress {
 public:
  // `verb` names the run ("packing"); `files` and `total_bytes` are the
  // amounts counted beforehand.
  Progress(bool enabled, std::string verb, uint64_t files, uint64_t total_bytes);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  ~Progress();

  // stop ends the watching thread and clears the status line.
  void stop();

  // enabled_for_terminal is true when progress may be drawn at all.
  static bool enabled_for_terminal(bool quiet);

 private:
  void watch();

  std::string verb_;
  uint64_t files_;
  uint64_t total_;
  uint64_t start_written_ = 0;
  bool drawn_ = false;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace vn::vornalt
