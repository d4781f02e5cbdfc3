#include <cstdio>
#include <string>
#include <string_view>

#include "cli.h"

namespace vn::vornalt {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` that encodes
// a printable character (not a C1 control, U+0080 to U+009F); 0 when the
// bytes there are anything else.
size_t printable_utf8(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c >= 0xC2 && c <= 0xDF && cont(1)) return c == 0xC2 && b(1) <= 0x9F ? 0 : 2;
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return 0;  // overlong, surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return 0;  // overlong, too big
    return 4;
  }
  return 0;
}

}  // namespace

std::string escaped_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const size_t n = printable_utf8(name.substr(i)); n != 0) {
        out.append(name.substr(i, n));
        i += n;
        continue;
      }
    }
    static constexpr std::string_view kShort = "\a\b\t\n\v\f\r";
    static constexpr std::string_view kLetter = "abtnvfr";
    if (const size_t k = kShort.find(static_cast<char>(c)); k != std::string_view::npos) {
      out += '\\';
      out += kLetter[k];
    } else {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    }
    ++i;
  }
  return out;
}

}  // namespace vn::vornalt
