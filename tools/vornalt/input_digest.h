// Digests of a file or standard input read in fixed-size pieces, so that an
// input of any size is hashed in the same small amount of memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vn::vornalt {

using Digest = std::array<unsigned char, 32>;

// digest_input hashes `prefix` (prefix_len bytes, may be 0) followed by the
// whole of `path` ("-": standard input) with the library's algorithm
// VN_DIGEST_SM3 or VN_DIGEST_SHA256. On failure it prints the failure line
// and returns nullopt.
std::optional<Digest> digest_input(const std::string &path, uint32_t algorithm,
                                   const unsigned char *prefix = nullptr, size_t prefix_len = 0);

}  // namespace vn::vornalt
