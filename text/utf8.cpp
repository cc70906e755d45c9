/*
 * Reads and writes UTF-8 one character at a time. decode() decides what is well formed, and the
 * other readers advance by the length it returns, which is at least 1, so their loops end even on
 * broken input. decode_before() and is_boundary() step back over continuation bytes to a possible
 * start and decode forward from there, so both directions agree on where characters begin.
 */
#include "text/utf8.h"

#include <string>

namespace text::utf8 {

namespace {
bool is_cont(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

Decoded decode(std::string_view s, std::size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  // Each branch checks `left` before reading further bytes, so a sequence cut off by the end of
  // the text gives an invalid first byte.
  std::size_t left = s.size() - pos;
  unsigned char c = p[0];
  if (c < 0x80) return {c, 1};
  // Second-byte ranges of well-formed sequences (Unicode Table 3-7).
  if (c >= 0xC2 && c <= 0xDF) {
    if (left >= 2 && is_cont(p[1])) return {char32_t((c & 0x1F) << 6 | (p[1] & 0x3F)), 2};
    return {invalid, 1};
  }
  if (c >= 0xE0 && c <= 0xEF) {
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
    // surrogate. E4 B8 AD passes and gives U+4E2D.
    unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
    unsigned char hi = c == 0xED ? 0x9F : 0xBF;
    if (left >= 3 && p[1] >= lo && p[1] <= hi && is_cont(p[2]))
      return {char32_t((c & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
    return {invalid, 1};
  }
  if (c >= 0xF0 && c <= 0xF4) {
    // F0 needs at least 90, or the value would fit three bytes; F4 allows at most 8F, which ends
    // at U+10FFFF.
    unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
    unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
    if (left >= 4 && p[1] >= lo && p[1] <= hi && is_cont(p[2]) && is_cont(p[3]))
      return {char32_t((c & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F)),
              4};
    return {invalid, 1};
  }
  // What remains is 80 to C1 and F5 to FF: stray continuation bytes, leads of overlong pairs and
  // leads beyond the last code point.
  return {invalid, 1};
}

Decoded decode_before(std::string_view s, std::size_t end) {
  // A well-formed sequence ending at `end` starts at its lead byte, at most
  // three continuation bytes back; a lead byte never belongs to an earlier
  // sequence, so forward decoding reaches it too.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && is_cont(p[start])) --start;
  Decoded d = decode(s, start);
  // The sequence must end exactly here. For "A" and a stray 80, decoding starts at "A" and ends
  // one byte short, so the 80 is invalid.
  if (d.cp != invalid && start + d.len == end) return d;
  return {invalid, 1};
}

bool is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    Decoded d = decode(s, i);
    if (d.cp == invalid) return false;
    i += d.len;
  }
  return true;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80)
      ++i;
    else
      i += decode(s, i).len;
  }
  return n;
}

std::size_t offset_of(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (; n > 0 && i < s.size(); --n) {
    if (static_cast<unsigned char>(s[i]) < 0x80)
      ++i;
    else
      i += decode(s, i).len;
  }
  return i;
}

bool is_boundary(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return pos == s.size();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  if (!is_cont(p[pos])) return true;
  // A continuation byte is inside a character only when the nearest lead byte
  // before it starts a well-formed sequence that reaches past it.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    if (!is_cont(p[pos - back])) {
      Decoded d = decode(s, pos - back);
      // In E4 B8 AD, position 2 finds the lead 2 bytes back with length 3, so it is inside. In C3
      // A9 80 the length is 2, so the 80 stands alone.
      return d.cp == invalid || d.len <= back;
    }
  }
  // No lead byte is near enough to reach this one, so it is a character of its own.
  return true;
}

// The value is not checked, so callers must not pass `invalid`. U+00E9 becomes C3 A9.
void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace text::utf8
