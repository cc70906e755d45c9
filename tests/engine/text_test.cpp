// The text model: code points, white space, trimming, case mapping.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text/casemap.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace {

using text::utf8::invalid;

// Encodes one code point with the library's own append, so the white-space sweep can hand real
// UTF-8 bytes to the byte-level check.
std::string u8(char32_t c) {
  std::string s;
  text::utf8::append(s, c);
  return s;
}

// The 29 white-space code points, written out independently of the code.
bool listed_space(char32_t c) {
  // The ranges add up to the 29 that the sweep expects: 5 for 0x09 to 0x0D, 5 for 0x1C to 0x20, 2
  // for 0x85 and 0xA0, 1 for 0x1680, 11 for 0x2000 to 0x200A, and 5 single code points at the end.
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// A broken sequence yields one invalid per byte, not one per sequence: the truncated "\xE4\xB8"
// must give two. The number of characters therefore stays predictable from the bytes, and length()
// has to count the bad ones as well.
TEST(Utf8, DecodesEveryFormAndTakesBadBytesOneByOne) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> chars;
  } cases[] = {
      {"a", {U'a'}},
      {"\xC3\xA9", {0xE9}},
      {"\xE4\xB8\xAD", {0x4E2D}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xFF", {invalid}},
      {"\x80", {invalid}},
      {"\xE4\xB8", {invalid, invalid}},  // truncated
      {"\xE4\xB8"
       "a",
       {invalid, invalid, U'a'}},        // truncated before ASCII
      {"\xC0\xAF", {invalid, invalid}},  // overlong "/"
      {"\xE0\x80\xAF", {invalid, invalid, invalid}},
      {"\xED\xA0\x80", {invalid, invalid, invalid}},               // surrogate U+D800
      {"\xF4\x90\x80\x80", {invalid, invalid, invalid, invalid}},  // beyond U+10FFFF
      {"\xF0\x9F\x98", {invalid, invalid, invalid}},
      {"\xE4\xB8\xAD\xAD", {0x4E2D, invalid}},  // stray continuation after a character
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    text::utf8::for_each(c.bytes, [&](char32_t cp, std::size_t) { got.push_back(cp); });
    EXPECT_EQ(got, c.chars) << testing::PrintToString(c.bytes);
    EXPECT_EQ(text::utf8::length(c.bytes), c.chars.size());
    // Text is valid exactly when no decoded element is the invalid marker. The rows can derive the
    // expected answer this way because none of them spells that marker as a well-formed character.
    EXPECT_EQ(text::utf8::is_valid(c.bytes),
              std::find(c.chars.begin(), c.chars.end(), invalid) == c.chars.end());
  }
}

// Forward decoding serves as the reference. The same string is walked from its end with
// decode_before, and both walks must find the same code points at the same offsets; is_boundary is
// then held to the offsets found.
TEST(Utf8, BackwardDecodingAgreesWithForwardOnRandomBytes) {
  // The fixed seed gives the same strings on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  // Whole characters are mixed with lone lead and continuation bytes, so joins can form new
  // characters across pieces: "\xE4", "\xB8" and "\x80" in a row make U+4E00.
  const std::string pieces[] = {
      "a",    "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xC3\xA9", "\x80", "\xE4", "\xB8",
      "\xF0", "\xFF",         "\xED\xA0\x80",     " "};
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    // Takes zero to seven pieces. With zero the string is empty, both lists stay empty, and offset
    // 0 is still checked as a boundary.
    for (int k = rng() % 8; k > 0; --k) s += pieces[rng() % std::size(pieces)];
    std::vector<std::pair<char32_t, std::size_t>> forward;
    text::utf8::for_each(s, [&](char32_t c, std::size_t at) { forward.push_back({c, at}); });
    std::vector<std::pair<char32_t, std::size_t>> backward;
    for (std::size_t end = s.size(); end > 0;) {
      text::utf8::Decoded d = text::utf8::decode_before(s, end);
      // After the subtraction, end is the offset where the character starts, which is what
      // for_each reports. A length of 0 would keep this loop from ending.
      end -= d.len;
      backward.push_back({d.cp, end});
    }
    std::reverse(backward.begin(), backward.end());
    ASSERT_EQ(forward, backward) << testing::PrintToString(s);
    // One slot more than there are bytes, because the end of the string counts as a boundary too.
    std::vector<bool> starts(s.size() + 1, false);
    for (auto& [c, at] : forward) starts[at] = true;
    starts[s.size()] = true;
    for (std::size_t i = 0; i <= s.size(); ++i)
      ASSERT_EQ(text::utf8::is_boundary(s, i), starts[i]) << testing::PrintToString(s) << " @" << i;
  }
}

// The characters take 1, 3, 4, 1 and 1 bytes, so they start at 0, 1, 4, 8 and 9. The literal is
// split after \xFF because the letter b is a hex digit and would otherwise join the escape.
TEST(Utf8, OffsetsCountCharactersNotBytes) {
  const std::string s =
      "a中😀\xFF"
      "b";
  EXPECT_EQ(text::utf8::length(s), 5u);
  EXPECT_EQ(text::utf8::offset_of(s, 0), 0u);
  EXPECT_EQ(text::utf8::offset_of(s, 1), 1u);
  EXPECT_EQ(text::utf8::offset_of(s, 2), 4u);
  EXPECT_EQ(text::utf8::offset_of(s, 3), 8u);
  EXPECT_EQ(text::utf8::offset_of(s, 4), 9u);
  EXPECT_EQ(text::utf8::offset_of(s, 5), s.size());
  // An index past the last character gives the end of the string instead of an error.
  EXPECT_EQ(text::utf8::offset_of(s, 99), s.size());
}

TEST(WhiteSpace, IsExactlyTheTwentyNineCodePoints) {
  int count = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(text::is_space(c), listed_space(c)) << std::hex << static_cast<unsigned>(c);
    count += text::is_space(c);
    // Surrogates have no well-formed UTF-8 encoding, so only the code point test applies to them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s = u8(c);
    // The result is the byte length of the white space at the offset, or 0 if there is none: 3 for
    // U+3000, 0 for the letter a.
    ASSERT_EQ(text::space_length_at(s, 0), listed_space(c) ? s.size() : 0u)
        << std::hex << static_cast<unsigned>(c);
  }
  // The loop has already matched is_space against the list, so this count guards the list itself
  // against a slip.
  EXPECT_EQ(count, 29);
  EXPECT_FALSE(text::is_space(invalid));
}

TEST(WhiteSpace, TrimsTheExoticSpacesAndNothingElse) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  春风  ", "春风"},
      {"\x1C\x1D\x1E\x1F春风\x1F", "春风"},
      {"\u3000春风\u3000", "春风"},
      {"\u2028\u2029\u0085\u00A0\u1680\u2000\u200A\u202F\u205F春风\t\n\v\f\r", "春风"},
      {"\u180E春风\u180E", "\u180E春风\u180E"},  // Mongolian vowel separator: not white space
      {"\u200B春风\u200B", "\u200B春风\u200B"},  // zero-width space: not white space
      {"\uFEFF春风", "\uFEFF春风"},
      {" \xFF 春风 \xFE ", "\xFF 春风 \xFE"},  // invalid bytes are not white space
      {" \xE3\x80 ", "\xE3\x80"},              // a truncated U+3000 is no space
      {" 😀 ", "😀"},
      {"   ", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::trim(c.in), c.out) << testing::PrintToString(c.in);
  EXPECT_EQ(text::trim_left("  a  "), "a  ");
  EXPECT_EQ(text::trim_right("  a  "), "  a");
  // The set is made of code points, not bytes. The en dash and em dash share their first two UTF-8
  // bytes, so matching byte by byte could cut a character in half.
  EXPECT_EQ(text::trim_chars("-–—._ 春风._ —", U"-–—._ "), "春风");
  // The invalid byte is not in the set, so trimming stops at it on both sides and the hyphens
  // behind it stay.
  EXPECT_EQ(text::trim_chars("\xFF-春风-\xFF", U"-"), "\xFF-春风-\xFF");
}

TEST(CaseMapping, FullLowerCaseKeepsInvalidBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Song.MP4", "song.mp4"},
      {"\u0130", "i\u0307"},   // dotted capital I: two code points
      {"ΟΔΟΣ", "οδος"},        // final sigma
      {"ΟΔΟΣ ΑΒ", "οδος αβ"},  // final before a blank
      {"ΣΑ", "σα"},            // not final
      {"M\u212AV", "mkv"},     // Kelvin sign
      {"ÀÉÎ", "àéî"},
      {"春风ＡＢ", "春风ａｂ"},
      {"𐐀", "𐐨"},  // Deseret, outside the BMP
      {"A\xFF"
       "B",
       "a\xFF"
       "b"},
      {"\xE4\xB8Z", "\xE4\xB8z"},
      {"ΑΣ\xFF", "ας\xFF"},
      {"春风 – ａｂ ß 1080p\xFF", "春风 – ａｂ ß 1080p\xFF"},  // nothing that lower-casing changes
      {"春风–粤语ǅ", "春风–粤语ǆ"},                               // only the last one changes
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::lower_full(c.in), c.out) << testing::PrintToString(c.in);
}

// Texts that skip the case mapper (nothing beyond ASCII changes) and texts
// that need it give what the mapper gives for the whole text.
TEST(CaseMapping, EveryTextLowersAsTheWholeTextDoes) {
  const char32_t pool[] = {U'A', U'z', U'5', U' ', U'-', U'春', U'风', U'Σ', U'ς', U'Ǆ', U'\u0130',
                           U'ß', U'Ａ', U'ａ', U'\u212A', U'𐐀', U'😀', U'\u0301', U'Ω', U'ω'};
  std::mt19937 rng(7);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const int len = static_cast<int>(rng() % 8);
    for (int k = 0; k < len; ++k) {
      // Mostly characters that lower-casing keeps, as real names are.
      const std::size_t pick = rng() % 4 == 0 ? rng() % std::size(pool) : 2 + rng() % 5;
      text::utf8::append(s, pool[pick]);
    }
    std::string want;
    icu::UnicodeString::fromUTF8(s).toLower(icu::Locale::getRoot()).toUTF8String(want);
    ASSERT_EQ(text::lower_full(s), want) << testing::PrintToString(s);
  }
}

}  // namespace
