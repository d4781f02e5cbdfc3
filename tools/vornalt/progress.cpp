#include "progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "cli.h"

namespace vn::vornalt {

// Bytes written by the whole process so far, all threads included.
static std::optional<uint64_t> written_so_far() {
  std::FILE *f = std::fopen("/proc/self/io", "r");
  if (f == nullptr) return std::nullopt;
  char line[128];
  std::optional<uint64_t> result;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long long v = 0;
    if (std::sscanf(line, "wchar: %llu", &v) == 1) {
      result = v;
      break;
    }
  }
  std::fclose(f);
  return result;
}

bool Progress::enabled_for_terminal(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(bool enabled, std::string verb, uint64_t files, uint64_t total_bytes)
    : verb_(std::move(verb)), files_(files), total_(total_bytes) {
  if (!enabled) return;
  std::optional<uint64_t> start = written_so_far();
  if (!start) return;
  start_written_ = *start;
  thread_ = std::thread([this] { watch(); });
}

Progress::~Progress() { stop(); }

void Progress::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }
}

void Progress::watch() {
  using namespace std::chrono_literals;
  std::unique_lock lock(mutex_);
  // Short runs finish before the first line would be drawn.
  if (wake_.wait_for(lock, 400ms, [this] { return stopping_; })) return;
  do {
    std::optional<uint64_t> now = written_so_far();
    if (!now) return;
    uint64_t done = *now - start_written_;
    if (done > total_) done = total_;
    unsigned percent = total_ == 0 ? 100u : static_cast<unsigned>(done * 100 / total_);
    std::fprintf(stderr, "\r\033[K%s %llu files: %s of %s (%u%%)", verb_.c_str(),
                 static_cast<unsigned long long>(files_), human_size(done).c_str(),
                 human_size(total_).c_str(), percent);
    std::fflush(stderr);
    drawn_ = true;
  } while (!wake_.wait_for(lock, 250ms, [this] { return stopping_; }));
}

}  // namespace vn::vornalt
