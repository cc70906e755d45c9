#include "text/casemap.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "text/utf8.h"

namespace text {

namespace {
void lower_valid(std::string_view run, std::string& out) {
  // ICU lengths are 32-bit: very long runs go in pieces, cut between characters.
  constexpr std::size_t piece = std::size_t{1} << 30;
  while (run.size() > piece) {
    std::size_t cut = piece;
    while (!utf8::is_boundary(run, cut)) --cut;
    lower_valid(run.substr(0, cut), out);
    run.remove_prefix(cut);
  }
  if (run.empty()) return;
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(run.data(), static_cast<int32_t>(run.size())));
  u.toLower(icu::Locale::getRoot());
  u.toUTF8String(out);
}
}  // namespace

std::string lower_full(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Without a character beyond ASCII that lower-casing changes, every
  // character maps alone (the root locale's one context rule is for the
  // capital sigma): A to Z are lowered, the rest, invalid bytes too, stays.
  bool simple = true;
  for (std::size_t i = 0; i < s.size() && simple;) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
      ++i;
      continue;
    }
    const utf8::Decoded d = utf8::decode(s, i);
    simple = d.cp == utf8::invalid ||
             !u_hasBinaryProperty(static_cast<UChar32>(d.cp), UCHAR_CHANGES_WHEN_LOWERCASED);
    out.append(s, i, d.len);
    i += d.len;
  }
  if (simple) return out;
  out.clear();
  // Well-formed runs go through ICU; each invalid byte is copied as it is.
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    utf8::Decoded d = utf8::decode(s, i);
    if (d.cp == utf8::invalid) {
      lower_valid(s.substr(run, i - run), out);
      out.push_back(s[i]);
      run = i + 1;
    }
    i += d.len;
  }
  lower_valid(s.substr(run), out);
  return out;
}

}  // namespace text
