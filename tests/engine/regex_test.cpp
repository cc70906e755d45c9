// The pattern wrapper and the text model it matches with.

#include "text/regex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "text/utf8.h"
#include "text/whitespace.h"

namespace {

using text::Regex;

std::string u8(char32_t c) {
  std::string s;
  text::utf8::append(s, c);
  return s;
}

bool whole(const Regex& r, const std::string& s) {
  auto m = r.find(s);
  return m && m->begin == 0 && m->end == s.size();
}

TEST(Regex, SpaceClassIsTheProgramsWhiteSpace) {
  Regex space(R"(^\s$)");
  Regex not_space(R"(^\S$)");
  Regex in_class(R"(^[x\s]$)");
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s = u8(c);
    bool ws = text::is_space(c);
    ASSERT_EQ(whole(space, s), ws) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(whole(not_space, s), !ws) << std::hex << static_cast<unsigned>(c);
    if (c < 0x4000) {
      ASSERT_EQ(whole(in_class, s), ws || c == 'x');
    }
  }
  EXPECT_THROW(Regex(R"([\S])"), std::invalid_argument);
}

TEST(Regex, DigitsWordsDotAndAnchors) {
  struct Case {
    const char* pattern;
    std::string subject;
    bool found;
  } cases[] = {
      {R"(^\d+$)", "１２３", true},  // fullwidth digits are Nd
      {R"(^\d+$)", "٣٤", true},      // Arabic-Indic digits
      {R"(^\d$)", "𝟏", true},        // non-BMP Nd
      {R"(\d)", "²", false},         // No is not a decimal digit
      {R"(\d)", "Ⅷ", false},         // Nl neither
      {R"(\bHD\b)", "张HD", false},  // ideographs are word characters
      {R"(\bHD\b)", "さHD", false},  // kana
      {R"(\bHD\b)", "한HD", false},  // Hangul
      {R"(\bHD\b)", "²HD", false},   // No has a numeric value
      {R"(\bHD\b)", "ⅧHD", false},   // Nl too
      {R"(\bHD\b)", "_HD", false},
      {R"(\bHD\b)", "𠀀HD", false},  // a non-BMP ideograph is one letter
      {R"(\bHD\b)", "😀HD", true},    // an emoji is no word character
      {R"(\bHD\b)", "-HD-", true},
      {R"(\bHD\b)", "・HD【", true},
      {R"(\bHD\b)", "\u0301HD", true},  // a combining mark is no word character
      {R"(\bHD\b)", "\u203FHD", true},  // nor is connector punctuation other than _
      {R"(\bHD\b)", "HD", true},
      {"a.b", "a\rb", true},
      {"a.b", "a\u2028b", true},
      {"a.b", "a\u0085b", true},
      {"a.b", "a\nb", false},
      {"a.b", "a😀b", true},  // one character, not two halves
      {"^a", "b\na", false},
      {"b$", "ab\n", true},
      {"b$", "ab\n\n", false},
      {"b$", "ab\nc", false},
      {"(?<=a)b", "ab", true},
      {"a+?b", "aaab", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Regex(c.pattern).find(c.subject).has_value(), c.found)
        << c.pattern << " on " << testing::PrintToString(c.subject);
    // The hand-written word boundary agrees with PCRE2's own.
    EXPECT_EQ(Regex(c.pattern, Regex::explicit_word_boundaries).find(c.subject).has_value(),
              c.found)
        << c.pattern << " (explicit) on " << testing::PrintToString(c.subject);
  }
  EXPECT_EQ(Regex("b$").replaced("ab\n", "X"), "aX\n");
}

TEST(Regex, CaselessFollowsUnicodeFolding) {
  Regex mkv("mkv", Regex::caseless);
  EXPECT_TRUE(mkv.find("MKV"));
  EXPECT_TRUE(mkv.find("M\u212AV"));  // Kelvin sign
  EXPECT_TRUE(Regex("bluray", Regex::caseless).find("BLURAY"));
  EXPECT_FALSE(Regex("i", Regex::caseless).find("\u0130\u0131"));
  EXPECT_FALSE(Regex("mkv").find("MKV"));
  // The name rules skip the engine by testing bytes for these letters; that
  // holds only while no other character folds to them.
  for (char letter : std::string("abcdfhmnoptuvwx")) {
    Regex r(std::string(1, letter), Regex::caseless);
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      ASSERT_FALSE(r.find(u8(c))) << letter << " folds with U+" << std::hex
                                  << static_cast<unsigned>(c);
    }
  }
}

TEST(Regex, ReplacesLiterallyLeftToRightWithoutLookingBack) {
  EXPECT_EQ(Regex("a").replaced("aXa", "$1\\0$&${x}"), "$1\\0$&${x}X$1\\0$&${x}");
  EXPECT_EQ(Regex("(a)").replaced("a", "$1"), "$1");
  EXPECT_EQ(Regex("aa").replaced("aaaaa", "a"), "aaa");
  EXPECT_EQ(Regex("ab").replaced("aabb", ""), "ab");
  EXPECT_EQ(Regex("x*").replaced("abc", "-"), "-a-b-c-");
  EXPECT_EQ(Regex("x*").replaced("a😀", "-"), "-a-😀-");
  EXPECT_EQ(Regex("b").replaced("abc", ""), "ac");
  EXPECT_EQ(Regex("z").replaced("abc", "-"), "abc");
  std::string s = "abc";
  EXPECT_FALSE(Regex("z").replace_all(s, "-"));
  EXPECT_TRUE(Regex("b").replace_all(s, "--"));
  EXPECT_EQ(s, "a--c");
}

TEST(Regex, InvalidBytesMatchNothingAndStay) {
  struct Case {
    const char* pattern;
    std::string subject;
    std::string replaced;
  } cases[] = {
      {".",
       "a\xFF"
       "b",
       "X\xFFX"},
      {"[^a]", "\xFF\xFE", "\xFF\xFE"},
      {R"(\S+)",
       "ab\xFF"
       "cd",
       "X\xFFX"},
      {R"(\s)", " \xFF ", "X\xFFX"},
      {".+",
       "\xE4\xB8"
       "a\xC0\xAF"
       "b\xED\xA0\x80"
       "c\xF4\x90\x80\x80",
       "\xE4\xB8X\xC0\xAFX\xED\xA0\x80X\xF4\x90\x80\x80"},
      {"(?<=a)b",
       "a\xFF"
       "b",
       "a\xFF"
       "b"},
      {R"(\bb)",
       "a\xFF"
       "b",
       "a\xFFX"},  // an invalid byte is no word character
      {"中", "\xE4\xB8\xE4\xB8\xAD", "\xE4\xB8X"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Regex(c.pattern).replaced(c.subject, "X"), c.replaced)
        << c.pattern << " on " << testing::PrintToString(c.subject);
}

TEST(Regex, SplitsOnceAtTheLeftmostMatch) {
  Regex dash(R"(\s*-\s*)");
  auto parts = dash.split_once("a - b - c");
  EXPECT_TRUE(parts.cut);
  EXPECT_EQ(parts.first, "a");
  EXPECT_EQ(parts.second, "b - c");
  parts = dash.split_once("abc");
  EXPECT_FALSE(parts.cut);
  EXPECT_EQ(parts.first, "abc");
  EXPECT_EQ(parts.second, "");
  parts = dash.split_once("-");
  EXPECT_TRUE(parts.cut);
  EXPECT_EQ(parts.first, "");
  EXPECT_EQ(parts.second, "");
}

TEST(Regex, PrecheckSkipsOrStartsTheSearch) {
  // A precheck that says "nowhere" makes even a matching subject find nothing,
  // and one that points further on starts the search there: proof that it is used.
  Regex never("a", Regex::none, [](std::string_view) { return Regex::npos; });
  EXPECT_FALSE(never.find("a"));
  Regex later("a", Regex::none, [](std::string_view) { return std::size_t{2}; });
  auto m = later.find("a-a");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->begin, 2u);
  EXPECT_EQ(later.replaced("a-a", "X"), "a-X");
}

TEST(Regex, EscapedLiteralsMatchThemselves) {
  const std::string literal = "a.b*c+d?(e)[f]{g}|h^$\\i/ -#";
  Regex r(text::escape_pattern(literal));
  EXPECT_TRUE(whole(r, literal));
  EXPECT_FALSE(r.find("aXb*c+d?(e)[f]{g}|h^$\\i/ -#"));
  Regex kw(text::escape_pattern("粤语"));
  EXPECT_TRUE(kw.find("张三粤语"));
}

TEST(Regex, BadPatternsThrowWhileCompiling) {
  EXPECT_THROW(Regex("(a"), std::invalid_argument);
  EXPECT_THROW(Regex("a{2,1}"), std::invalid_argument);
  EXPECT_NO_THROW(Regex("a"));
}

TEST(Regex, VeryLongSubjectsStillMatch) {
  std::string s(1 << 20, ' ');
  s += "x";
  EXPECT_EQ(Regex(R"(\s+)").replaced(s, ""), "x");
  std::string lazy = "[" + std::string(1 << 20, 'a') + "]";
  EXPECT_EQ(Regex(R"(\[.*?\])").replaced(lazy, ""), "");
}

}  // namespace
