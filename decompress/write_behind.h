// Decoder output handed to a writer thread in large buffers, so that copying
// it into the file overlaps decoding what follows.
#pragma once

#include <pthread.h>
#include <zstd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vn::decompress {

// The decoder writes straight into the current buffer, through windows of a
// fixed size; a buffer too full for another window goes to the writer and
// the next one becomes current. Buffers are written in the order they were
// filled, so the file receives exactly the bytes, in the order, that the
// decoder produced. The thread starts when the first buffer is full, so
// small output costs no thread; when none is wanted or none can be started,
// a full buffer is written on the decoding thread itself, with the same
// result.
//
// After a failed write nothing more is written; the failure is seen through
// failed() and finish(). One decoding thread uses the object at a time.
class WriteBehind {
 public:
  static constexpr std::size_t kBuffers = 3;
  static constexpr std::size_t kBufferSize = std::size_t{1} << 19;
  static constexpr std::size_t kAreaSize = kBuffers * kBufferSize;

  // `area` holds kAreaSize bytes and outlives the object; `window` is the
  // size of every output window given to the decoder (at most kBufferSize).
  // Without `use_thread` every write happens on the decoding thread.
  WriteBehind(int fd, uint8_t *area, std::size_t window, bool use_thread);
  WriteBehind(const WriteBehind &) = delete;
  WriteBehind &operator=(const WriteBehind &) = delete;
  // Stops the writer like finish() if that was not done.
  ~WriteBehind();

  // The next output window, `window` bytes long and empty.
  ZSTD_outBuffer window();
  // Records that the decoder put `n` bytes into the last window.
  void produced(std::size_t n) { fill_ += n; }

  // True once a write has taken fewer bytes than it was given.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

  // Writes what is held, waits until everything handed over is written and
  // stops the thread; false when any write failed.
  bool finish();

 private:
  // Hands the current buffer over (if it holds anything) and, when `next`,
  // waits until the following buffer is free and makes it current.
  void hand_off(bool next);
  // Starts the writer thread; without it writes stay synchronous.
  void start();
  void write_out(const uint8_t *data, std::size_t len);
  void run();
  static void *thread_main(void *self);

  const int fd_;
  uint8_t *const area_;
  const std::size_t window_;
  std::size_t current_ = 0;  // buffer the decoder fills
  std::size_t fill_ = 0;     // bytes in it

  std::mutex mutex_;
  std::condition_variable to_writer_, to_decoder_;
  std::size_t lengths_[kBuffers] = {};
  std::size_t oldest_ = 0;  // first buffer handed over and not yet written
  std::size_t queued_ = 0;  // buffers handed over and not yet written
  bool stopping_ = false;
  bool want_thread_;      // a thread is to be tried at the first full buffer
  bool threaded_ = false;
  pthread_t thread_{};

  std::atomic<bool> failed_{false};
};

}  // namespace vn::decompress
