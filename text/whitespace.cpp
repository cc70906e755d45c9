/*
 * Trims text by whole characters from either end, with a predicate deciding what goes. The results
 * are views into the argument, so its storage must outlive them.
 */
#include "text/whitespace.h"

#include "text/utf8.h"

namespace text {

namespace {

template <class Pred>
std::string_view trim_left_if(std::string_view s, Pred pred) {
  std::size_t i = 0;
  while (i < s.size()) {
    utf8::Decoded d = utf8::decode(s, i);
    // `invalid` is tested before the predicate, so a malformed byte stops the trimming and is
    // kept.
    if (d.cp == utf8::invalid || !pred(d.cp)) break;
    i += d.len;
  }
  return s.substr(i);
}

template <class Pred>
std::string_view trim_right_if(std::string_view s, Pred pred) {
  std::size_t end = s.size();
  while (end > 0) {
    // Steps back by character, since the last byte alone does not tell which character it ends.
    utf8::Decoded d = utf8::decode_before(s, end);
    if (d.cp == utf8::invalid || !pred(d.cp)) break;
    end -= d.len;
  }
  return s.substr(0, end);
}

}  // namespace

std::string_view trim_left(std::string_view s) { return trim_left_if(s, is_space); }
std::string_view trim_right(std::string_view s) { return trim_right_if(s, is_space); }
std::string_view trim(std::string_view s) { return trim_left(trim_right(s)); }

std::string_view trim_chars(std::string_view s, std::u32string_view chars) {
  auto in = [chars](char32_t c) { return chars.find(c) != std::u32string_view::npos; };
  return trim_left_if(trim_right_if(s, in), in);
}

}  // namespace text
