/*
 * Hashes a file or standard input with the library's digest context. open_input supplies the
 * descriptor, and the optional prefix is fed first. Then 1 MiB pieces are fed until a short read,
 * and the final step writes the 32-byte result. Memory use stays at one piece whatever the input
 * size.
 */
#include "input_digest.h"

#include <cerrno>
#include <memory>

#include "cli.h"
#include "common/fd.h"
#include "common/full_io.h"
#include "vornaltcore/crypto.h"

namespace vn::vornalt {

namespace {
constexpr size_t kPiece = 1 << 20;
}  // namespace

std::optional<Digest> digest_input(const std::string &path, uint32_t algorithm,
                                   const unsigned char *prefix, size_t prefix_len) {
  common::Fd owned;
  const std::optional<int> opened = open_input(path, owned);
  if (!opened) return std::nullopt;
  const int fd = *opened;
  vn_sdkcore_digest_context ctx;
  if (vn_sdkcore_digest_init(&ctx, algorithm) != VN_CODEC_OK) {
    fail(display_name(path), "unknown digest algorithm");
    return std::nullopt;
  }
  if (prefix_len > 0) vn_sdkcore_digest_update(&ctx, prefix, prefix_len);
  std::unique_ptr<unsigned char[]> piece(new unsigned char[kPiece]);
  for (;;) {
    const size_t got = common::read_full(fd, piece.get(), kPiece);
    vn_sdkcore_digest_update(&ctx, piece.get(), got);
    // A full piece means more may follow. A short one is either the end or, with errno set, a read
    // failure; its bytes were already fed, but the digest is then discarded.
    if (got == kPiece) continue;
    if (errno != 0) {
      fail(display_name(path), errno_words(errno));
      return std::nullopt;
    }
    break;
  }
  Digest digest{};
  // len starts at the buffer size, 32 bytes.
  uint32_t len = static_cast<uint32_t>(digest.size());
  vn_sdkcore_digest_final(&ctx, digest.data(), &len);
  return digest;
}

}  // namespace vn::vornalt
