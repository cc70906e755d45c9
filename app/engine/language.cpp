// _extract_language and _detect_language.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/sorvella.h"
#include "text/utf8.h"

namespace {
// Every keyword ends in 语, 語, 话 or 話 (E8 AF AD, E8 AA 9E, E8 AF 9D, E8 A9 B1).
bool may_hold_keyword(std::string_view s) {
  for (std::size_t i = s.find('\xE8'); i != s.npos && i + 2 < s.size(); i = s.find('\xE8', i + 1)) {
    auto b1 = static_cast<unsigned char>(s[i + 1]);
    auto b2 = static_cast<unsigned char>(s[i + 2]);
    if ((b1 == 0xAF && (b2 == 0xAD || b2 == 0x9D)) || (b1 == 0xAA && b2 == 0x9E) ||
        (b1 == 0xA9 && b2 == 0xB1))
      return true;
  }
  return false;
}
}  // namespace

std::string Sorvella::_extract_language(std::string_view original_name) {
  if (!may_hold_keyword(original_name)) return {};
  // Byte search is code-point search here: a keyword starts with a lead byte
  // and ends with a complete character, so it can only match whole characters.
  for (std::string_view keyword : LANGUAGE_KEYWORDS)
    if (original_name.find(keyword) != std::string_view::npos) return std::string(keyword);
  return {};
}

std::string Sorvella::_detect_language(std::string_view text) {
  if (text.empty()) return {};
  bool kana = false;
  bool hangul = false;
  std::size_t cjk_chars = 0;
  std::size_t latin_chars = 0;
  text::utf8::for_each(text, [&](char32_t c, std::size_t) {
    if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0xFF66 && c <= 0xFF9F))
      kana = true;
    else if (c >= 0xAC00 && c <= 0xD7AF)
      hangul = true;
    else if (c >= 0x4E00 && c <= 0x9FFF)
      ++cjk_chars;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
      ++latin_chars;
  });
  if (kana) return "日语";
  if (hangul) return "韩语";
  std::size_t meaningful = cjk_chars + latin_chars;
  if (meaningful == 0) return {};
  // Double precision on purpose: the double nearest 0.7, one rounded product,
  // so exactly 70 per cent counts as more for some multiples of ten.
  if (static_cast<double>(latin_chars) > static_cast<double>(meaningful) * 0.7) return "英语";
  return "国语";
}
