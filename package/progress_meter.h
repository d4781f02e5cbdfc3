// Progress of one pack or extraction, reported through the caller's
// vn_progress_fn on the working thread.
#pragma once

#include <algorithm>
#include <cstdint>

#include "vornaltcore/progress.h"

namespace vn::qarc {

struct ProgressMeter {
  vn_progress_fn fn = nullptr;
  void *user = nullptr;
  uint64_t total = 0;
  uint64_t done = 0;

  // Counts `n` more bytes copied; `done` never passes `total`.
  void advance(uint64_t n) {
    if (fn == nullptr || n == 0) return;
    done = std::min(total, done + n);
    fn(done, total, user);
  }
  // The final report of a successful run.
  void finish() {
    if (fn != nullptr) fn(total, total, user);
  }
};

}  // namespace vn::qarc
