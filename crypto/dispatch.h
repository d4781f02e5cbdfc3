// Run-time choice among the implementations of one primitive.
//
// A primitive describes each implementation in a record that starts with
//   const char *name;        // "portable", "aesni", ...
//   bool (*supported)();     // this processor runs it (crypto/cpu_features.h)
// followed by its entry points, lists the records fastest first with a
// portable one last (which every processor runs), and defines one
// Dispatch over the list:
//
//   const AesImpl *const kImpls[] = {&aes_aesni_impl, &aes_portable_impl};
//   constinit Dispatch<AesImpl> aes_dispatch{kImpls};
//
// aes_dispatch.current() is then the fastest record this processor runs,
// chosen on the first call. Tests and benchmarks select another by name
// through the ImplChoice view (names(), use()), for the whole process.
// Adding an implementation is one record, one line in the list, and the
// processor check in cpu_features.h if it needs a new one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <span>

namespace vn::crypto {

// What tests and benchmarks see of any primitive's dispatch.
class ImplChoice {
 public:
  // Writes up to `max` names of the implementations this machine runs,
  // fastest first, and returns how many there are.
  virtual int names(const char **out, int max) const = 0;
  // Selects an implementation by name for the whole process; false when
  // there is none of that name or this machine cannot run it.
  virtual bool use(const char *name) = 0;
  // The name of the implementation in use.
  virtual const char *current_name() const = 0;

 protected:
  ~ImplChoice() = default;
};

template <class Impl>
class Dispatch final : public ImplChoice {
 public:
  template <std::size_t N>
  constexpr explicit Dispatch(const Impl *const (&impls)[N]) : impls_(impls) {}

  // The implementation in use.
  const Impl *current() const {
    const Impl *impl = current_.load(std::memory_order_relaxed);
    return impl != nullptr ? impl : choose();
  }

  // The implementation in use, or null before the first current() or
  // use(): for call sites so hot that they keep their own fallback (see
  // the SM2 field arithmetic).
  const Impl *current_or_null() const { return current_.load(std::memory_order_relaxed); }

  int names(const char **out, int max) const override {
    int count = 0;
    for (const Impl *impl : impls_) {
      if (!impl->supported()) continue;
      if (count < max) out[count] = impl->name;
      ++count;
    }
    return count;
  }

  bool use(const char *name) override {
    for (const Impl *impl : impls_) {
      if (std::strcmp(impl->name, name) == 0 && impl->supported()) {
        current_.store(impl, std::memory_order_relaxed);
        return true;
      }
    }
    return false;
  }

  const char *current_name() const override { return current()->name; }

 private:
  // The fastest supported record, stored unless use() got there first.
  [[gnu::noinline, gnu::cold]] const Impl *choose() const {
    const Impl *best = impls_.back();
    for (const Impl *impl : impls_) {
      if (impl->supported()) {
        best = impl;
        break;
      }
    }
    const Impl *expected = nullptr;
    if (current_.compare_exchange_strong(expected, best, std::memory_order_relaxed)) return best;
    return expected;
  }

  std::span<const Impl *const> impls_;
  mutable std::atomic<const Impl *> current_{nullptr};
};

}  // namespace vn::crypto
