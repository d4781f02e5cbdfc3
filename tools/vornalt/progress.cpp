/*
 * Draws a single status line on standard error for the library's progress callback and erases it
 * again, with a steady-clock deadline that report moves forward to throttle the drawing.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli.h"

namespace vn::vornalt {

namespace {
// Short runs finish before the first line would be drawn.
constexpr auto kFirstDraw = std::chrono::milliseconds(400);
// After the first draw, the deadline moves forward 250 ms each time, so the line is redrawn at
// most four times a second.
constexpr auto kRedraw = std::chrono::milliseconds(250);
}  // namespace

bool Progress::enabled_for_terminal(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(bool enabled, std::string label)
    : enabled_(enabled), label_(escaped_name(label)), next_draw_(Clock::now() + kFirstDraw) {}

Progress::~Progress() { stop(); }

// Static so it can be passed as a plain vn_progress_fn; `user` must be the Progress it belongs to.
// Calls before the deadline return without drawing. A total of 0 shows 100%; done 3 of total 4
// shows 75%. "\r\033[K" returns to column 0 and erases the old line before the new text.
void Progress::report(uint64_t done, uint64_t total, void *user) {
  auto *self = static_cast<Progress *>(user);
  if (!self->enabled_) return;
  const Clock::time_point now = Clock::now();
  if (now < self->next_draw_) return;
  self->next_draw_ = now + kRedraw;
  const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(done * 100 / total);
  std::fprintf(stderr, "\r\033[K%s: %s of %s (%u%%)", self->label_.c_str(),
               human_size(done).c_str(), human_size(total).c_str(), percent);
  std::fflush(stderr);
  self->drawn_ = true;
}

// Erases only when a line was drawn, so quiet or short runs print nothing. drawn_ is reset, so the
// destructor's call does nothing after an explicit stop.
void Progress::stop() {
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
}

}  // namespace vn::vornalt
