#pragma once
// White space of this program: exactly 29 code points, used for "\s",
// trimming and everything else (U+0009..U+000D, U+001C..U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).

#include <cstddef>
#include <string_view>

namespace text {

constexpr bool is_space(char32_t c) {
  if (c <= 0x20) return (c >= 0x09 && c <= 0x0D) || c >= 0x1C;
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Byte length of the white-space character that starts at s[i], or 0.
constexpr std::size_t space_length_at(std::string_view s, std::size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b <= 0x20) return (b >= 0x09 && b <= 0x0D) || b >= 0x1C ? 1 : 0;
  if (b < 0xC2 || b > 0xE3) return 0;
  std::size_t left = s.size() - i;
  auto b1 = left > 1 ? static_cast<unsigned char>(s[i + 1]) : 0;
  if (b == 0xC2) return b1 == 0x85 || b1 == 0xA0 ? 2 : 0;  // U+0085, U+00A0
  if (left < 3) return 0;
  auto b2 = static_cast<unsigned char>(s[i + 2]);
  switch (b) {
    case 0xE1:  // U+1680
      return b1 == 0x9A && b2 == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F; U+205F
      if (b1 == 0x80)
        return (b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF ? 3 : 0;
      return b1 == 0x81 && b2 == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return b1 == 0x80 && b2 == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// The same set as the body of a PCRE2 character class (without brackets).
inline constexpr std::string_view space_class_body =
    "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}"
    "\\x{202f}\\x{205f}\\x{3000}";

// Text less white space at both ends (or one end). Invalid bytes are not
// white space.
std::string_view trim(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);

// Text less every leading and trailing character found in `chars` (UTF-8).
std::string_view trim_chars(std::string_view s, std::u32string_view chars);

}  // namespace text
