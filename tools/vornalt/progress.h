// Progress of a long pack, extraction or decompression on a terminal.
//
// The library's *_progress functions call Progress::report on the working
// thread as they go; it redraws one status line on standard error at most
// four times a second, starting once the run has lasted long enough to be
// worth it. Nothing is shown when standard error is not a terminal or with
// --quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "vornaltcore/progress.h"

namespace vn::vornalt {

class Progress {
 public:
  // `label` leads the status line ("packing 12 files").
  Progress(bool enabled, std::string label);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  ~Progress();

  // The vn_progress_fn to pass, with this object as its `user`.
  static void report(uint64_t done_bytes, uint64_t total_bytes, void *user);
  vn_progress_fn callback() const { return enabled_ ? &Progress::report : nullptr; }
  void *user() { return this; }

  // stop clears the status line.
  void stop();

  // enabled_for_terminal is true when progress may be drawn at all.
  static bool enabled_for_terminal(bool quiet);

 private:
  using Clock = std::chrono::steady_clock;

  bool enabled_;
  std::string label_;
  Clock::time_point next_draw_;
  bool drawn_ = false;
};

}  // namespace vn::vornalt
