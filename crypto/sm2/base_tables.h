// Multiples of the base point G, affine and in Montgomery form, built once
// per process on first use (crypto/sm2/point.cpp): 168 KiB of tables that
// the shipped library would otherwise carry as data.
//
// k*G adds one entry per 7-bit signed window of k: with one table per
// window, no doublings are needed, and each constant-time lookup scans the
// 64 entries of one table (4 KiB). Under instruction counts on 64-bit Arm
// this shape costs less than 6-bit windows (43 additions of 32-entry
// tables) or 8-bit ones (33 additions of 128-entry tables); a comb with
// doublings only trades speed for a smaller table.
//
// Verification's a*G shares the doublings of b*Q and adds odd multiples of
// G (a width-10 non-adjacent form: one addition per 11 bits on average,
// against one per 9 bits from a 64-entry table).
#pragma once

#include "crypto/sm2/sm2_internal.h"

namespace vn::crypto::sm2 {

inline constexpr int kBaseWidth = 7;
inline constexpr int kBaseWindows = 37;  // 37 * 7 = 259 bits: room for the last carry
inline constexpr int kBaseEntries = 64;  // digits -64..64
// Verification's width for G: 64 KiB of odd multiples, four fewer
// additions per verification than width 10 with a quarter of that.
inline constexpr int kBaseOddWidth = 12;
inline constexpr int kBaseOddEntries = 1024;  // 1G, 3G, ..., 2047G
static_assert(kBaseOddEntries % kBaseEntries == 0);  // built a window's worth at a time

struct BaseTables {
  AffinePoint window[kBaseWindows][kBaseEntries];  // [i][j] = (j + 1) * 2^(7i) * G
  AffinePoint odd[kBaseOddEntries];                // [j] = (2j + 1) * G
};

// The tables, built by the first caller (thread-safe).
const BaseTables &base_tables();

}  // namespace vn::crypto::sm2
