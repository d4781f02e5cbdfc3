// Helpers of the package tests: scratch directories, files, and packages
// made by hand with OpenSSL's SM4 as the independent cipher.
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vornaltcore/package.h"

namespace qarc_test {

// Matches kData: index.html covers bytes 0 to 4 ("<h1/>") and js/main.js covers bytes 5 to 7
// ("a=1"). Other indexes reuse kData, where size 2 at offset 0 gives "<h".
inline const std::string kIndex =
    R"({"version":"0.0.1","files":{"index.html":{"size":5,"offset":"0"},)"
    R"("js":{"files":{"main.js":{"size":3,"offset":"5"}}}}})";
inline const std::string kData = "<h1/>a=1";

inline std::string fixture(const char *name) {
  return std::string(VN_TEST_DATA_DIR) + "/package/" + name;
}

// A fresh directory under /tmp, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the template must be a writable array.
    char tmpl[] = "/tmp/qarc-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  // FTW_DEPTH visits children before their directory, so remove() only meets directories that are
  // already empty. FTW_PHYS removes planted symbolic links themselves, not their targets.
  ~TempDir() {
    ::nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return ::remove(p); }, 64,
        FTW_DEPTH | FTW_PHYS);
  }
  std::string operator/(const std::string &rel) const { return path + "/" + rel; }
};

inline void write_file(const std::string &path, const std::string &bytes) {
  // The temporary stream is flushed and closed at the end of this statement, so the bytes are on
  // disk before the caller goes on.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Uses lstat, so a symbolic link counts as present even when its target does not exist.
inline bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
inline std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

// Key for both index helpers. SM4 takes 16 bytes, so the array's terminating zero is not part of
// the key.
inline const unsigned char kContentKey[] = "Hk3%Vn8&Jd5*Mb1^";

// The index in its encrypted form, made with OpenSSL: zero padding to the
// next multiple of 16 strictly above the length, SM4-ECB, base64.
inline std::string encrypt_index(const std::string &json) {
  std::string padded = json;
  // Always adds at least one zero byte (30 bytes pad to 32, and 32 bytes pad to 48), which is what
  // lets decrypt_index find the end.
  padded.resize(json.size() / 16 * 16 + 16, '\0');
  std::string cipher(padded.size(), '\0');
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, kContentKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char *>(cipher.data()), &n,
                    reinterpret_cast<const unsigned char *>(padded.data()),
                    static_cast<int>(padded.size()));
  EVP_CIPHER_CTX_free(ctx);
  // Four base64 characters per three input bytes, plus one for the terminator that EVP_EncodeBlock
  // writes. The string is then cut to the returned length.
  std::string b64((cipher.size() + 2) / 3 * 4 + 1, '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b64.data()),
                            reinterpret_cast<const unsigned char *>(cipher.data()),
                            static_cast<int>(cipher.size()));
  b64.resize(static_cast<std::size_t>(len));
  return b64;
}

// The inverse, up to the first zero byte of the plaintext.
inline std::string decrypt_index(const std::string &text) {
  std::string cipher(text.size(), '\0');
  int len = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(cipher.data()),
                            reinterpret_cast<const unsigned char *>(text.data()),
                            static_cast<int>(text.size()));
  if (len < 0) return "<bad base64>";
  // EVP_DecodeBlock counts '=' padding as zero bytes: 32 cipher bytes encode to 44 characters and
  // decode to 33, so the length is cut back to whole 16-byte blocks.
  cipher.resize(static_cast<std::size_t>(len) / 16 * 16);
  std::string plain(cipher.size(), '\0');
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_DecryptInit_ex(ctx, EVP_sm4_ecb(), nullptr, kContentKey, nullptr);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char *>(plain.data()), &n,
                    reinterpret_cast<const unsigned char *>(cipher.data()),
                    static_cast<int>(cipher.size()));
  EVP_CIPHER_CTX_free(ctx);
  return plain.substr(0, plain.find('\0'));
}

// A package: preamble, index (encrypted unless `plain`), data region.
inline std::string package_bytes(const std::string &json, const std::string &data,
                                 bool plain = false) {
  const std::string index = plain ? json : encrypt_index(json);
  const auto l = static_cast<uint32_t>(index.size());
  // Four little-endian words, then the index. For a 100-byte index the words are 0, 108, 0, 100,
  // so the index begins at byte 16 and the data follows it directly.
  return le32(0) + le32(l + 8) + le32(0) + le32(l) + index + data;
}

inline void write_package(const std::string &path, const std::string &json,
                          const std::string &data, bool plain = false) {
  write_file(path, package_bytes(json, data, plain));
}

// Owns an open handle.
struct Handle {
  QarcHandle *h;
  explicit Handle(const std::string &path) : h(vn_sdkcore_business_open(path.c_str())) {}
  ~Handle() { vn_sdkcore_business_close(h); }
  // Copying is deleted so that each open handle is closed by one owner only.
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  // Lets a Handle be passed wherever the library takes a QarcHandle pointer.
  operator QarcHandle *() const { return h; }
};

inline std::string json_of(QarcHandle *h, const char *path) {
  // The text is copied and then released with std::free. A null return becomes the marker
  // "<null>".
  char *t = vn_sdkcore_business_get_fs_json(h, path);
  if (t == nullptr) return "<null>";
  std::string s(t);
  std::free(t);
  return s;
}

inline std::string read_entry(QarcHandle *h, const char *path, uint32_t cap = 1 << 16,
                              uint32_t offset = 0, int32_t *rc = nullptr) {
  // The buffer is prefilled with 0x55, and len is both the capacity passed in and the byte count
  // read back. A failure returns the status in angle brackets, such as "<-1002>".
  std::string buf(cap, '\x55');
  uint32_t len = cap;
  int32_t r = vn_sdkcore_business_read(h, path, buf.data(), &len, offset);
  if (rc != nullptr) *rc = r;
  if (r != 0) return "<" + std::to_string(r) + ">";
  return buf.substr(0, len);
}

}  // namespace qarc_test
