#pragma once
// Lenient UTF-8: text is a sequence of code points, and every byte that is not
// part of a well-formed sequence (stray continuation, truncated or overlong
// sequence, surrogate, beyond U+10FFFF) counts as one character of its own.

#include <cstddef>
#include <string_view>

namespace text::utf8 {

// Marks an invalid byte in Decoded::cp; it belongs to no character class.
inline constexpr char32_t invalid = 0xFFFFFFFFu;

struct Decoded {
  char32_t cp;      // the code point, or `invalid`
  std::size_t len;  // bytes taken: 1 to 4 (1 for an invalid byte)
};

// The character starting at byte `pos` (pos < s.size()).
Decoded decode(std::string_view s, std::size_t pos);
// The character ending at byte `end` (0 < end <= s.size()), consistent with
// decoding forward from the start of `s`.
Decoded decode_before(std::string_view s, std::size_t end);

bool is_valid(std::string_view s);
// Number of characters.
std::size_t length(std::string_view s);
// Byte offset after the first `n` characters (s.size() when s is shorter).
std::size_t offset_of(std::string_view s, std::size_t n);
// Whether a character starts at byte `pos` (true at 0 and at s.size()).
bool is_boundary(std::string_view s, std::size_t pos);

// Calls f(code point or `invalid`, byte offset) for every character.
template <class F>
void for_each(std::string_view s, F&& f) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      f(static_cast<char32_t>(c), i);
      ++i;
      continue;
    }
    Decoded d = decode(s, i);
    f(d.cp, i);
    i += d.len;
  }
}

void append(std::string& out, char32_t cp);

}  // namespace text::utf8
