#include "decompress/write_behind.h"

#include <csignal>

#include "common/full_io.h"

namespace vn::decompress {

WriteBehind::WriteBehind(int fd, uint8_t *area, std::size_t window,
                         bool use_thread)
    : fd_(fd), area_(area), window_(window), want_thread_(use_thread) {}

WriteBehind::~WriteBehind() { finish(); }

void WriteBehind::start() {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return;
  // The thread only moves buffers into the file: a small stack will do.
  ::pthread_attr_setstacksize(&attr, 256 * 1024);
  // Signals sent to the process are left to the caller's threads; a write
  // past the file size limit still raises its signal as it would there.
  sigset_t all, old;
  ::sigfillset(&all);
  ::sigdelset(&all, SIGXFSZ);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  threaded_ = ::pthread_create(&thread_, &attr, &thread_main, this) == 0;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::pthread_attr_destroy(&attr);
}

ZSTD_outBuffer WriteBehind::window() {
  if (kBufferSize - fill_ < window_) hand_off(true);
  return {area_ + current_ * kBufferSize + fill_, window_, 0};
}

bool WriteBehind::finish() {
  hand_off(false);
  if (threaded_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    to_writer_.notify_one();
    ::pthread_join(thread_, nullptr);
    threaded_ = false;
  }
  return !failed();
}

void WriteBehind::hand_off(bool next) {
  const std::size_t len = fill_;
  if (len == 0 && !next) return;
  fill_ = 0;
  if (want_thread_ && next) {
    want_thread_ = false;
    start();
  }
  if (!threaded_) {
    write_out(area_ + current_ * kBufferSize, len);
    return;  // the one buffer in use stays current
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (len > 0) {
    lengths_[current_] = len;
    ++queued_;
    to_writer_.notify_one();
    current_ = (current_ + 1) % kBuffers;
  }
  // Buffers are written in order, so the next one is free once fewer than
  // all of them wait for the writer.
  if (next) to_decoder_.wait(lock, [this] { return queued_ < kBuffers; });
}

void WriteBehind::write_out(const uint8_t *data, std::size_t len) {
  if (failed()) return;
  if (common::write_full(fd_, data, len) != len)
    failed_.store(true, std::memory_order_release);
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    to_writer_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    if (queued_ == 0) return;
    const std::size_t index = oldest_, len = lengths_[index];
    lock.unlock();
    write_out(area_ + index * kBufferSize, len);
    lock.lock();
    oldest_ = (oldest_ + 1) % kBuffers;
    --queued_;
    to_decoder_.notify_one();
  }
}

void *WriteBehind::thread_main(void *self) {
  static_cast<WriteBehind *>(self)->run();
  return nullptr;
}

}  // namespace vn::decompress
