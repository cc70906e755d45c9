// The name rules and the keyword step against a plain reference built from the
// patterns in their obvious form (lazy quantifiers, one pattern per junk list,
// no prechecks), on many generated names: the engine's faster forms must give
// the same text every time.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/engine/naming.h"
#include "app/sorvella.h"
#include "platform/paths.h"
#include "text/regex.h"
#include "text/whitespace.h"

namespace {

using text::Regex;

// The replacement is literal text, so a $ or a backslash in it has no special meaning. The result
// is built in full before s is overwritten.
void sub(std::string& s, const Regex& r, std::string_view replacement) {
  s = r.replaced(s, replacement);
}
// The trimmed text is copied into a string of its own before s is assigned, so the source is not
// overwritten while it is being read.
void trim(std::string& s) { s = std::string(text::trim(s)); }

// Runs the ticked steps in a fixed order, each on the result of the one before. If clean-up,
// number removal or bracket removal empties the name, the untouched stem is returned at once:
// earlier changes are dropped and later steps are skipped. With clean-up, "1080P" therefore stays
// "1080P".
std::string reference_rules(std::string_view stem, const RenameRuleOptions& o) {
  constexpr unsigned ci = Regex::caseless;
  // Static, so the patterns are compiled once and not for each generated name. The order counts:
  // the bracketed forms come before the bare ones, so [1080P] goes as a whole; the bare pattern
  // first would leave [] behind.
  static const std::array<Regex, 21> junk{{
      Regex(R"(\b\d{3,4}[xX]\d{3,4}\b)", ci),
      Regex(R"([\[【\(（]\d{3,4}[Pp]?[\]】\)）])", ci),
      Regex(R"([\[【\(（][24][Kk][\]】\)）])", ci),
      Regex(R"([\[【\(（](?:H[DR]|FHD|UHD)[\]】\)）])", ci),
      Regex(R"(\b(HD|FHD|UHD|4K|2K|1080[Pp]|720[Pp]|480[Pp])\b)", ci),
      Regex(R"(\b(BDRip|WEB-DL|WEBRip|HDRip|DVDRip|BluRay|BLURAY)\b)", ci),
      Regex(R"(\b(x264|x265|H264|H265|HEVC|AVC|AV1|VP9)\b)", ci),
      Regex(R"(\b(AAC|DTS|AC3|FLAC|MP3|DDP?5\.1|Atmos)\b)", ci),
      Regex(R"(\b(www\.\S+?\.(?:com|net|org|tv|cc))\b)", ci),
      Regex(R"(\b\S+?\.(?:com|net|org|tv|cc)\b)", ci),
      Regex(R"((?<=[-–—_\s])(?:1080|2160|720|480)(?=[-–—_\s]|$))", ci),
      Regex(R"(\(默认\))", ci),
      Regex(R"(（默认）)", ci),
      Regex(R"(【默认】)", ci),
      Regex(R"(\{默认\})", ci),
      Regex(R"(\(高清\))", ci),
      Regex(R"(（高清）)", ci),
      Regex(R"(【高清】)", ci),
      Regex(R"(\(标清\))", ci),
      Regex(R"(（标清）)", ci),
      Regex(R"(【标清】)", ci),
  }};
  static const Regex spaces(R"(\s{2,})"), dashes(R"([_\-\s]{2,})");
  static const Regex leading(R"(^\s*[-–—_\s]+\s*)"), trailing(R"(\s*[-–—_\s]+\s*$)");
  // A separator is required between number and name: "01 - 春风" becomes "春风", but "01春风" and a bare
  // "2024" stay. The anchors limit each pattern to one end, so "01 - 02 - 春风" loses only its first
  // number.
  static const Regex lead_num(R"(^\d+\s*[-–—._\s]\s*)"), trail_num(R"(\s*[-–—._\s]\s*\d+$)");
  // Each kind of bracket is matched with its own closing partner, and the lazy middle stops at the
  // first one.
  static const Regex square(R"(\[.*?\])"), fparen(R"(（.*?）)"), paren(R"(\(.*?\))"),
      lent(R"(【.*?】)"), brace(R"(\{.*?\})");
  // Unlike the patterns above, this one lets any opening bracket in its class pair with any
  // closing one, so "(Live】" goes too. ASCII braces are not in the class, which is why the brace
  // pattern runs after it.
  static const Regex any(R"([\(（【\[｛].*?[\)）】\]｝])");
  // White space is in the class, so a single blank is enough to cut: "张三 春风" splits in two. With
  // "张三 - Spring Wind" the leftmost match is the dash with its blanks, and the title keeps its own
  // blank.
  static const Regex cut(R"(\s*[-–—_\s]+\s*)");

  std::string s(text::trim(stem));
  if (o.clean_junk) {
    for (const Regex& r : junk) sub(s, r, "");
    // Has to run before the dashes pattern, which also matches runs of blanks. "a  b" is first
    // reduced to "a b", where a single blank is no longer a run; the other way round it would
    // become "a - b".
    sub(s, spaces, " ");
    sub(s, dashes, " - ");
    // Removed junk can leave separators at the ends, and the step before may have turned them into
    // " - ": "[HD]--Song" becomes "--Song", then " - Song", and only here "Song".
    sub(s, leading, "");
    sub(s, trailing, "");
    trim(s);
    if (s.empty()) return std::string(stem);
  }
  if (o.remove_number) {
    sub(s, lead_num, "");
    trim(s);
    sub(s, trail_num, "");
    trim(s);
    if (s.empty()) return std::string(stem);
  }
  if (o.remove_brackets) {
    // The order shows when brackets interleave: for "[a(b]c)" the square pattern goes first and
    // leaves "c)", while the round one first would leave "[a".
    for (const Regex* r : {&square, &fparen, &paren, &lent, &brace}) sub(s, *r, "");
    sub(s, spaces, " ");
    trim(s);
    // Taking out a bracket can strand the dash beside it: "Song - [Live]" becomes "Song -" after
    // the trim, and the trailing pattern reduces that to "Song".
    sub(s, leading, "");
    sub(s, trailing, "");
    if (s.empty()) return std::string(stem);
  }
  // With both rules ticked, artist_title wins and the halves keep their order. Without a cut, both
  // rules do the same.
  if (o.artist_title || o.title_artist) {
    Regex::Split parts = cut.split_once(s);
    if (parts.cut) {
      std::string artist(parts.first), title(parts.second);
      for (std::string* part : {&artist, &title})
        for (const Regex* r : {&paren, &fparen, &lent, &square, &brace}) {
          sub(*part, *r, "");
          trim(*part);
        }
      // If removing brackets empties either half, the split is given up and the code below works
      // on the unsplit name: "张三-(Live)" ends as "张三-", with its dash still there.
      if (!artist.empty() && !title.empty())
        return o.artist_title ? artist + " - " + title : title + " - " + artist;
    }
    // This path has no way back to the stem, so a name that is nothing but a bracket, such as
    // "(Live)", comes out empty.
    sub(s, any, "");
    sub(s, brace, "");
    sub(s, spaces, " ");
    trim(s);
  }
  return s;
}

// The keyword step and the tag, with only language detection ticked.
std::string reference_tagged(std::string_view stem) {
  std::string s(stem);
  // Finding the keyword and detecting the language use the same functions as the program, so this
  // reference checks how the keyword is cut out and the tag added, not which language is picked.
  std::string lang = Sorvella::_extract_language(s);
  if (!lang.empty()) {
    // The keyword is escaped so that it matches literally, and it takes the touching blanks,
    // dashes, dots and underscores with it. Every occurrence is replaced: "粤语粤语张三" becomes " -  -
    // 张三" before the trim.
    Regex kw(R"(\s*[-–—._\s]*)" + text::escape_pattern(lang) + R"(\s*[-–—._\s]*)");
    sub(s, kw, " - ");
    // Clears the " - " left where the keyword stood at an end: "春风 - 粤语" becomes "春风 - " and then
    // "春风". It sits inside the branch because a name without a keyword must keep its outer dots
    // and dashes.
    s = std::string(text::trim_chars(text::trim(s), U"-–—._ "));
  }
  s = std::string(text::trim(s));
  // Detection is only the fallback, and it sees the trimmed name. If it finds nothing either, no
  // tag is added.
  if (lang.empty()) lang = Sorvella::_detect_language(s);
  // The blank is added even to an empty name, so a stem that was only 粤语 gives " [粤语]".
  if (!lang.empty()) s += " [" + lang + "]";
  return s;
}

// Pieces that exercise every pattern, its neighbours and its edges.
const std::vector<std::string> pieces = {"张三",
                                         "春风",
                                         "さくら",
                                         "사랑",
                                         "Song",
                                         "Live",
                                         "MV",
                                         "a",
                                         "x",
                                         "X",
                                         "P",
                                         "p",
                                         "K",
                                         "\u212A",
                                         "HD",
                                         "hd",
                                         "FHD",
                                         "UHD",
                                         "HR",
                                         "4K",
                                         "2k",
                                         "1080",
                                         "1080P",
                                         "720p",
                                         "480",
                                         "2160",
                                         "1920",
                                         "1920x1080",
                                         "BluRay",
                                         "bdrip",
                                         "WEB-DL",
                                         "WEBRip",
                                         "x264",
                                         "H265",
                                         "hevc",
                                         "AV1",
                                         "AAC",
                                         "DTS",
                                         "DD5.1",
                                         "DDP5.1",
                                         "Atmos",
                                         "mp3",
                                         "www.",
                                         "www",
                                         ".com",
                                         ".net",
                                         ".tv",
                                         ".cc",
                                         "com",
                                         "music",
                                         ".cn",
                                         ".comx",
                                         "默认",
                                         "高清",
                                         "标清",
                                         "01",
                                         "02",
                                         "123",
                                         "０１",
                                         "𝟏",
                                         "2024",
                                         ".12",
                                         " ",
                                         " ",
                                         "  ",
                                         "\t",
                                         "\n",
                                         "\r",
                                         "\u3000",
                                         "\u2028",
                                         "\x1C",
                                         "\u180E",
                                         "-",
                                         "–",
                                         "—",
                                         "_",
                                         ".",
                                         "--",
                                         " - ",
                                         "__",
                                         "[",
                                         "]",
                                         "(",
                                         ")",
                                         "（",
                                         "）",
                                         "【",
                                         "】",
                                         "{",
                                         "}",
                                         "｛",
                                         "｝",
                                         "😀",
                                         "𠀀",
                                         "\xFF",
                                         "\xE4\xB8",
                                         "\xED\xA0\x80",
                                         "粤语",
                                         "國語",
                                         "国语",
                                         "日語",
                                         "臺語",
                                         "版"};

// Joins 0 to 13 parts, so empty names occur as well. About one part in 16 is a raw byte, which may
// be a separator or may complete a broken piece: \xE4\xB8 followed by \xAD is 中.
std::string generate(std::mt19937& rng) {
  std::string s;
  for (int n = static_cast<int>(rng() % 14); n > 0; --n) {
    if (rng() % 16 == 0)
      s += static_cast<char>(rng() % 256);  // any byte at all, often not UTF-8
    else
      s += pieces[rng() % pieces.size()];
  }
  return s;
}

TEST(RulesReference, EngineAgreesOnGeneratedNames) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 60000; ++round) {
    std::string stem = generate(rng);
    // The low five bits choose the options, so all 32 combinations can turn up, including no rule
    // at all and both artist and title orders together.
    unsigned bits = rng();
    RenameRuleOptions o{.clean_junk = (bits & 1) != 0,
                        .remove_number = (bits & 2) != 0,
                        .remove_brackets = (bits & 4) != 0,
                        .artist_title = (bits & 8) != 0,
                        .title_artist = (bits & 16) != 0};
    // Stops at the first difference. The escaped stem and the option bits in the message are
    // enough to repeat that one case without the generator.
    ASSERT_EQ(Sorvella::_apply_rename_rules(stem, o), reference_rules(stem, o))
        << testing::PrintToString(stem) << " options " << (bits & 31);
  }
}

TEST(RulesReference, KeywordStepAgreesOnGeneratedNames) {
  std::mt19937 rng(7);
  naming::Options detect;
  detect.rule_detect_language = true;
  for (int round = 0; round < 20000; ++round) {
    std::string stem = generate(rng);
    // Few generated names would contain a language keyword by chance, so every third one gets it
    // at the end to reach the replacement often.
    if (round % 3 == 0) stem += " - 粤语";
    // find_first_not_of gives npos for an empty stem as well as for one made only of dots. In both
    // cases the dot of .mp4 has no other character before it, so the whole name would count as the
    // stem.
    if (stem.find_first_not_of('.') == stem.npos) continue;  // a name without extension
    // A separator from a raw byte would make new_file_name see only the part after it, while the
    // reference works on the whole stem.
    if (std::any_of(stem.begin(), stem.end(), paths::native::is_separator)) continue;
    ASSERT_EQ(naming::new_file_name("/mv/" + stem + ".mp4", 0, detect),
              reference_tagged(stem) + ".mp4")
        << testing::PrintToString(stem);
  }
}

}  // namespace
