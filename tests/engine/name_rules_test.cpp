// _apply_rename_rules: worked examples, then the text model at its edges.

#include <gtest/gtest.h>

#include <string>

#include "app/sorvella.h"
#include "tests/engine/escaped.h"

namespace {

using engine_test::escaped;

// In these cases a run of two or more blanks and underscores closes up to one blank, or to " - "
// if it holds an underscore. "Song_1080_MV" loses 1080, which leaves "__" and gives "Song - MV";
// "Song_1080p_MV" keeps its single underscores and comes back unchanged. When nothing but
// separators would be left, as in "-HD-", the stem is expected back untouched.
constexpr RenameRuleOptions junk{.clean_junk = true};
// One number may go from each end, and only where a separator sets it off: "2024.12.01" gives
// "12", "01 - 02 - 春风" gives "02 - 春风", and "春风03" stays.
constexpr RenameRuleOptions number{.remove_number = true};
// A removal runs from an opener to the nearest closer, without nesting: "[a[b]c]" loses "[a[b]"
// and leaves "c]". A stem that is all bracket, such as "[MV]", is kept.
constexpr RenameRuleOptions brackets{.remove_brackets = true};
// The stem is cut at its first blank or dash, not at its first " - ", so "John Doe - Spring Wind"
// becomes "John - Doe - Spring Wind". Brackets are dropped from the parts as well, and here
// nothing guards against an empty result: "(Live)" gives "".
constexpr RenameRuleOptions artist_title{.artist_title = true};
// Uses the same cut with the parts swapped: "John Doe - Spring Wind" becomes "Doe - Spring Wind -
// John". If artist_title is set too, the table expects artist_title to win.
constexpr RenameRuleOptions title_artist{.title_artist = true};
// Shows that the fallback restores the original stem, not the result of the step before: "[MV]
// 1080P" would be empty after both removals and comes back with its 1080P.
constexpr RenameRuleOptions junk_brackets{.clean_junk = true, .remove_brackets = true};
// Even without options the outer blanks go, and a stem of blanks becomes empty. With junk, number
// or brackets set, a blank stem is expected back as it was.
constexpr RenameRuleOptions none{};

// One row of the tables below. Both strings are compared byte for byte, so they may hold invalid
// UTF-8.
struct Case {
  RenameRuleOptions options;
  std::string stem;
  std::string result;
};


// Escaping keeps a failure message on one line of ASCII even for stems with line feeds or broken
// UTF-8. The row with junk and the byte FF reads "\xFF" with junk.
std::string describe(const Case& c) {
  const RenameRuleOptions& o = c.options;
  return "\"" + escaped(c.stem) + "\" with" + (o.clean_junk ? " junk" : "") +
         (o.remove_number ? " number" : "") + (o.remove_brackets ? " brackets" : "") +
         (o.artist_title ? " artist-title" : "") + (o.title_artist ? " title-artist" : "");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Without it a failing parameter would be shown as the raw bytes of the object.
void PrintTo(const Case& c, std::ostream* os) { *os << describe(c); }

class NameRules : public testing::TestWithParam<Case> {};

// Runs once for each row of each suite instantiated on NameRules, so a new example needs only a
// new row.
TEST_P(NameRules, GiveTheExpectedStem) {
  const Case& c = GetParam();
  EXPECT_EQ(Sorvella::_apply_rename_rules(c.stem, c.options), c.result) << describe(c);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Examples, NameRules,
    testing::Values(
        Case{junk, "张三 - 春风 [1080P]", "张三 - 春风"},
        Case{junk, "张三 - 春风 [1080]", "张三 - 春风"},
        Case{junk, "张三 - 春风 [2160p]", "张三 - 春风"},
        Case{junk, "张三 - 春风 [4K]", "张三 - 春风"},
        Case{junk, "张三 - 春风 (HD)", "张三 - 春风"},
        Case{junk, "张三 - 春风 [HR]", "张三 - 春风"},
        Case{junk_brackets, "张三 春风 [1080P]", "张三 春风"},
        Case{junk, "[1080P]", "[1080P]"},
        Case{junk, "张三 - 春风 [1080P MV]", "张三 - 春风 [ MV]"},
        Case{junk_brackets, "[MV] 1080P", "[MV] 1080P"},
        Case{junk, "张三1920x1080春风", "张三1920x1080春风"},
        Case{junk, "Song_1080p_MV", "Song_1080p_MV"},
        Case{junk, "Song_1080_MV", "Song - MV"},
        Case{junk, "Song 1080p MV", "Song MV"},
        Case{junk, "1080 Song", "1080 Song"},
        Case{junk, "Song - 1080", "Song"},
        Case{junk, "Song 1080 HD", "Song"},
        Case{junk, "1080p.BluRay.x264", ".."},
        Case{junk, "  1080P BluRay x264  ", "  1080P BluRay x264  "},
        Case{junk, "-HD-", "-HD-"},
        Case{junk, "张三__春风", "张三 - 春风"},
        Case{junk, "A  B", "A B"},
        Case{junk, "A _B", "A - B"},
        Case{junk, "A – B", "A – B"},
        Case{junk, "张三 - 春风 music.com", "张三 - 春风"},
        Case{junk, "张三-春风music.com", "张三-春风music.com"},
        Case{junk, "张三 - 春风 www.music.com.cn", "张三 - 春风 .cn"},
        Case{junk, "张三 - 春风（默认）", "张三 - 春风"},
        Case{junk, "张三 - 春风｛默认｝", "张三 - 春风｛默认｝"},
        Case{junk, "张三 - 春风 hevc aac", "张三 - 春风"},
        Case{number, "01 - 张三 - 春风", "张三 - 春风"},
        Case{number, "01张三 - 春风", "01张三 - 春风"},
        Case{number, "01 -- 张三 - 春风", "- 张三 - 春风"},
        Case{number, "01 - 02 - 春风", "02 - 春风"},
        Case{number, "张三 - 春风 - 03", "张三 - 春风"},
        Case{number, "春风03", "春风03"},
        Case{number, "Version 2.0", "Version 2"},
        Case{number, "2024.12.01", "12"},
        Case{number, "123", "123"},
        Case{number, "01 -", "01 -"},
        Case{number, "01 - ", "01 - "},
        Case{number, "０１ 春风", "春风"},
        Case{brackets, "张三 - 春风 (Live) [MV]", "张三 - 春风"},
        Case{brackets, "张三 [MV] 春风", "张三 春风"},
        Case{brackets, "[a[b]c]", "c]"},
        Case{brackets, "(abc", "(abc"},
        Case{brackets, "[MV]", "[MV]"},
        Case{artist_title, "张三-春风", "张三 - 春风"},
        Case{artist_title, "张三—春风", "张三 - 春风"},
        Case{artist_title, "张三 春风 Live", "张三 - 春风 Live"},
        Case{title_artist, "张三 - 春风", "春风 - 张三"},
        Case{RenameRuleOptions{.artist_title = true, .title_artist = true}, "张三 - 春风",
             "张三 - 春风"},
        Case{artist_title, "John Doe - Spring Wind", "John - Doe - Spring Wind"},
        Case{title_artist, "John Doe - Spring Wind", "Doe - Spring Wind - John"},
        Case{title_artist, "张三 - 春风 - Live", "春风 - Live - 张三"},
        Case{artist_title, "张三 - 春风 (Live)", "张三 - 春风"},
        Case{artist_title, "张三 (Live) - 春风", "张三 - - 春风"},
        Case{artist_title, "(Live) - 春风", "- 春风"},
        Case{artist_title, "(Live)", ""},
        Case{artist_title, "春风", "春风"},
        Case{artist_title, "张三 -", "张三 -"},
        Case{artist_title, "张三 - 春风 ｛Live｝", "张三 - 春风 ｛Live｝"},
        Case{artist_title, "春风 （MV】", "春风 - （MV】"},
        Case{RenameRuleOptions{.clean_junk = true,
                               .remove_number = true,
                               .remove_brackets = true,
                               .artist_title = true},
             "01 - 张三 - 春风 [1080P] (Live)", "张三 - 春风"},
        Case{none, "  张三 - 春风  ", "张三 - 春风"},
        Case{none, "   ", ""},
        Case{junk, "   ", "   "}));
// clang-format on

// Outside the table: blank arguments, guards, bracket orders, overlaps.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Guards, NameRules,
    testing::Values(
        Case{none, "", ""},
        Case{junk, "", ""},
        Case{number, "  ", "  "},
        Case{brackets, "\t", "\t"},
        Case{artist_title, "   ", ""},
        Case{title_artist, "", ""},
        // The guard discards every earlier step, the outer blanks included.
        Case{RenameRuleOptions{.clean_junk = true, .remove_number = true}, " 01. HD ",
             " 01. HD "},
        Case{RenameRuleOptions{.remove_number = true, .remove_brackets = true}, " 01 [x] ",
             " 01 [x] "},
        // Square brackets go before parentheses in step 4, after them on the parts.
        Case{brackets, "a[(]b)c", "ab)c"},
        Case{artist_title, "x - a[(]b)c", "x - a[c"},
        Case{brackets, "春风 【MV) (Live】", "春风"},
        // Bracketed tags that a removal brings together are removed in turn.
        Case{junk, "春风 [[1080]4K]", "春风"},
        Case{junk, "春风 【(默认)高清】", "春风"},
        // A domain with www and a glued one.
        Case{junk, "春风 WWW.Music.COM", "春风"},
        Case{junk, "春风 www.a.comx.net", "春风"},
        Case{junk, "春风 DD5.1 DDP5.1 WEB-DL", "春风"}));
// clang-format on

// Characters at the edges of the text model.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    TextModel, NameRules,
    testing::Values(
        // Outside the BMP: one character each, classified by its own properties.
        Case{junk, "😀 - 春风 [1080P]", "😀 - 春风"},
        Case{junk, "😀HD", "😀"},
        Case{junk, "𠀀HD", "𠀀HD"},
        Case{number, "𝟏𝟐 - 春风", "春风"},
        Case{number, "春风 - 𝟗", "春风"},
        Case{artist_title, "𠀀𠀁-😀", "𠀀𠀁 - 😀"},
        // The exotic white space is white space everywhere.
        Case{none, "\x1C\x1D张三 - 春风\x1E\x1F", "张三 - 春风"},
        Case{none, "\u3000春风\u2028", "春风"},
        Case{junk, "A\u3000\u3000B", "A B"},
        Case{junk, "A\x1D\x1E" "B", "A B"},
        Case{junk, "A\u00A0_B", "A - B"},
        Case{junk, "Song\u20281080\u2029MV", "Song MV"},
        Case{artist_title, "张三\u2028春风", "张三 - 春风"},
        Case{artist_title, "张三\x1F春风", "张三 - 春风"},
        Case{number, "01\u3000春风", "春风"},
        // ... and no other character is.
        Case{none, "\u180E春风\u200B", "\u180E春风\u200B"},
        Case{junk, "A\u180E\u180EB", "A\u180E\u180EB"},
        Case{artist_title, "张三\u200B春风", "张三\u200B春风"},
        // "." stops only at a line feed.
        Case{brackets, "春风 [a\nb]", "春风 [a\nb]"},
        Case{brackets, "春风 [a\rb]", "春风"},
        Case{brackets, "春风 [a\u2028b]", "春风"},
        Case{junk, "a\n1080_b", "a - b"},
        // Case-insensitive in the junk step only.
        Case{junk, "春风 bluray Bdrip hEvC", "春风"},
        Case{junk, "春风 4\u212A", "春风"},  // Kelvin sign
        Case{brackets, "春风 [MV]", "春风"}));
// clang-format on

// Bytes that are not UTF-8 are characters that nothing matches, kept as they are.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, NameRules,
    testing::Values(
        Case{junk, "\xFF张三 - 春风 [1080P]\xFE", "\xFF张三 - 春风 \xFE"},
        Case{junk, "春风\xFFHD\xFF", "春风\xFF\xFF"},
        Case{junk, "春风 \xFF" "1080 x", "春风 \xFF" "1080 x"},
        Case{junk, "\xFF", "\xFF"},
        Case{none, " \xC0\xAF ", "\xC0\xAF"},
        Case{number, "01\xFF - 春风", "01\xFF - 春风"},
        Case{number, "01 - 春风\xE9\xA3", "春风\xE9\xA3"},
        Case{brackets, "春风 [a\xFF" "b]", "春风 [a\xFF" "b]"},
        Case{brackets, "春风 (\xED\xA0\x80)", "春风 (\xED\xA0\x80)"},
        Case{artist_title, "张三\xFF春风", "张三\xFF春风"},
        Case{artist_title, "张三 - \xFF", "张三 - \xFF"},
        Case{title_artist, "\xF4\x90\x80\x80 - 春风", "春风 - \xF4\x90\x80\x80"}));
// clang-format on

TEST(NameRulesLong, VeryLongStemsComeBackWhole) {
  // Long enough to expose costs that short stems hide: work that grows with the square of the
  // length would take about 40 billion steps, and recursion per character could exhaust the stack.
  const std::size_t n = 200000;
  auto repeat = [](std::string_view unit, std::size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) s += unit;
    return s;
  };
  // Set by position; with all five true, the order of the members makes no difference.
  const RenameRuleOptions all{true, true, true, true, true};

  // The long run of blanks leads up to a digit, but the "x" after it means that the stem does not
  // end in a number. The number rule must therefore give up on the whole run, while the junk rule
  // shrinks it to one blank.
  std::string spaces = "a" + std::string(n, ' ') + "1x";
  EXPECT_EQ(Sorvella::_apply_rename_rules(spaces, number), spaces);
  EXPECT_EQ(Sorvella::_apply_rename_rules(spaces, junk), "a 1x");

  // Dashes and blanks are stripped from both ends however many there are, which leaves the "x"
  // between them.
  std::string dashes = repeat("—", n) + "x" + repeat("— ", n);
  EXPECT_EQ(Sorvella::_apply_rename_rules(dashes, junk), "x");

  // Many openers and no match: the line feed stands between the square brackets and their closer,
  // and the round ones are never closed.
  std::string openers = repeat("[", n) + "\n]" + repeat("（", n);
  EXPECT_EQ(Sorvella::_apply_rename_rules(openers, brackets), openers);

  // Nearly every position could begin a domain name, yet the stem must come back unchanged.
  std::string words = repeat("a-", n) + ".comx";
  EXPECT_EQ(Sorvella::_apply_rename_rules(words, junk), words);

  std::string www = repeat("www.", n);
  EXPECT_EQ(Sorvella::_apply_rename_rules(www, junk), www);

  // Only the first number goes, with the blank on either side of it: three characters, hence
  // substr(3). The last 1 is followed by "x" and stays.
  std::string digits = repeat(" 1", n) + "x";
  EXPECT_EQ(Sorvella::_apply_rename_rules(digits, number), digits.substr(3));

  // The steps build on each other: the tag goes first, then the 12 and its dash. What is left has
  // no blank or dash to cut at, so the artist and title step adds nothing.
  std::string song = repeat("春风", n) + " [1080P] - 12";
  EXPECT_EQ(Sorvella::_apply_rename_rules(song, all), repeat("春风", n));

  // Nothing matches the bad bytes: only the first blank cuts artist from title.
  std::string bad = repeat("\xFF\xE4\xB8 ", n);
  // Each unit is three bad bytes and a blank. The first unit becomes the artist, and artist_title
  // wins over title_artist, so it stays in front. The rest starts at byte 4 and loses its final
  // blank: size - 4 - 1 bytes.
  EXPECT_EQ(Sorvella::_apply_rename_rules(bad, all),
            "\xFF\xE4\xB8 - " + bad.substr(4, bad.size() - 5));
}

}  // namespace
