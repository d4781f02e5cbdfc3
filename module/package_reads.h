// Package work shared by the sync and the asynchronous functions: opening a
// package into a token, and reading a whole entry or a range of one into a
// buffer whose size was checked against the package before it was
// allocated. Nothing here touches Node-API, so it runs on worker threads.
#pragma once

#include <cstdint>

#include "module/call_frame.h"
#include "module/handle_registry.h"

namespace vn::js {

// Opens the package at `path` and registers it: its token, or 0.
uint64_t open_package(const char *path) noexcept;

// Bytes read out of an entry; `data` is null when `size` is 0.
struct WholeEntry {
  HeapBuffer data;
  uint64_t size = 0;
};

// The whole content of the file entry `entry_path`: a package status (0 for
// success; an empty file gives 0 and no bytes). An entry that claims more
// bytes than the package holds is refused with -1002 before any allocation.
int32_t read_whole_entry(const HandleRecord &package, const char *entry_path,
                         WholeEntry &out) noexcept;

// Up to `size` bytes of the file entry from `offset`: fewer at the end of the
// entry, none from an offset at or past its end.
int32_t read_entry_range(const HandleRecord &package, const char *entry_path,
                         uint64_t offset, uint64_t size,
                         WholeEntry &out) noexcept;

}  // namespace vn::js
