// Run-time choice among the implementations of one primitive. Each
// primitive lists its implementations fastest first; the first one whose
// supported() holds on this processor is used, unless a test or benchmark
// selects another by name.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>

template <class Impl, std::size_t N>
const Impl *best_impl(const Impl *const (&impls)[N]) {
  for (const Impl *impl : impls) {
    if (impl->supported()) return impl;
  }
  return impls[N - 1];
}

template <class Impl, std::size_t N>
int impl_names(const Impl *const (&impls)[N], const char **names, int max) {
  int count = 0;
  for (const Impl *impl : impls) {
    if (!impl->supported()) continue;
    if (count < max) names[count] = impl->name;
    ++count;
  }
  return count;
}

template <class Impl, std::size_t N>
bool use_impl(const Impl *const (&impls)[N], std::atomic<const Impl *> &current,
              const char *name) {
  for (const Impl *impl : impls) {
    if (std::strcmp(impl->name, name) == 0 && impl->supported()) {
      current.store(impl, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}
