// _apply_rename_rules: junk, numbers, brackets, artist/title order.
//
// Where the obvious form of a pattern backtracks badly on long runs, it is
// written in an equivalent form that gives the same matches in linear time
// (the obvious form stands in the comment). Two devices serve:
// - a possessive scan over a run, then "(*SKIP)(*F)" when the run is not
//   followed by what the pattern needs: every later start inside that run
//   would fail the same way, so the search resumes after it;
// - a negative look-behind where the leftmost match can only start at the
//   beginning of a run.

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/sorvella.h"
#include "text/regex.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace {

using text::Regex;

void trim_in_place(std::string& s) {
  std::string_view t = text::trim(s);
  if (t.size() == s.size()) return;
  std::size_t begin = static_cast<std::size_t>(t.data() - s.data());
  s.erase(begin + t.size());
  s.erase(0, begin);
}

// ---- prechecks: where a match of the pattern beside them can start at the
// earliest (npos: nowhere). They may answer too early, never too late. ----

constexpr std::size_t npos = Regex::npos;

std::size_t either(bool possible) { return possible ? 0 : npos; }
bool has(std::string_view s, char c) { return s.find(c) != s.npos; }

bool is_dash_or_space(char32_t c) {
  return c == '-' || c == U'–' || c == U'—' || c == '_' || text::is_space(c);
}

// Byte length of a character of {_, -, white space} at s[i], or 0.
std::size_t dash_run_length_at(std::string_view s, std::size_t i) {
  return s[i] == '_' || s[i] == '-' ? 1 : text::space_length_at(s, i);
}

// Bytes that can start a white-space character, or '_' and '-' as well.
constexpr std::array<bool, 256> starts_table(bool dashes) {
  std::array<bool, 256> t{};
  for (int b : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0xC2, 0xE1, 0xE2, 0xE3})
    t[b] = true;
  t['_'] = t['-'] = dashes;
  return t;
}
constexpr auto space_starts = starts_table(false);
constexpr auto dash_run_starts = starts_table(true);

// The first of two adjacent characters for which `length_at` is not 0.
template <std::size_t (*length_at)(std::string_view, std::size_t),
          const std::array<bool, 256>& starts>
std::size_t first_pair(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t previous_start = npos;
  std::size_t previous_end = npos;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = starts[p[i]] ? length_at(s, i) : 0;
    if (n == 0) {
      ++i;  // continuation bytes never start one of these characters
      continue;
    }
    if (previous_end == i) return previous_start;
    previous_start = i;
    previous_end = i + n;
    i += n;
  }
  return npos;
}

// Letters that, matched case-insensitively, match only their two ASCII
// forms, so a byte test finds every candidate.
bool is_letter(char c, char lower) { return (c | 0x20) == lower; }
bool has_either_case(std::string_view s, char lower) {
  return has(s, lower) || has(s, static_cast<char>(lower - 'a' + 'A'));
}
// A decimal digit is an ASCII digit or a multi-byte character.
bool may_be_digit_byte(unsigned char b) { return b >= 0x80 || (b >= '0' && b <= '9'); }

// The first opening bracket [ 【 ( （ whose next byte passes `next`.
template <bool (*next)(unsigned char)>
std::size_t first_tag_opening(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    std::size_t len = 0;
    if (p[i] == '[' || p[i] == '(')
      len = 1;
    else if (p[i] == 0xE3 && p[i + 1] == 0x80 && i + 2 < s.size() && p[i + 2] == 0x90)  // 【
      len = 3;
    else if (p[i] == 0xEF && p[i + 1] == 0xBC && i + 2 < s.size() && p[i + 2] == 0x88)  // （
      len = 3;
    if (len && i + len < s.size() && next(p[i + len])) return i;
  }
  return npos;
}
bool tag_digit(unsigned char b) { return may_be_digit_byte(b); }
bool tag_2k_4k(unsigned char b) { return b == '2' || b == '4'; }
bool tag_hd(unsigned char b) {
  return is_letter(static_cast<char>(b), 'h') || is_letter(static_cast<char>(b), 'f') ||
         is_letter(static_cast<char>(b), 'u');
}

std::size_t resolution_start(std::string_view s) {
  for (std::size_t i = 1; i < s.size(); ++i)
    if (is_letter(s[i], 'x') && may_be_digit_byte(static_cast<unsigned char>(s[i - 1]))) return 0;
  return npos;
}
// The first letter or digit that can begin one of the words of patterns 5 to
// 8 (H F U 4 2 1 7 B W D X A V M, either case) and is not preceded by an
// ASCII word character (no word boundary there).
constexpr std::array<bool, 256> word_list_first_table() {
  std::array<bool, 256> t{};
  for (char c : std::string_view("HFUBWDXAVM"))
    t[static_cast<unsigned char>(c)] = t[c | 0x20] = true;
  for (char c : std::string_view("4217")) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr auto word_list_first = word_list_first_table();
bool is_ascii_word(unsigned char b) {
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || b == '_';
}
std::size_t word_list_start(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size(); ++i)
    if (word_list_first[p[i]] && (i == 0 || !is_ascii_word(p[i - 1]))) return i;
  return npos;
}
std::size_t www_start(std::string_view s) { return either(has(s, '.') && has_either_case(s, 'w')); }
// A dot followed by the first letter of com, net, org, tv or cc.
std::size_t domain_start(std::string_view s) {
  for (std::size_t dot = s.find('.'); dot != s.npos && dot + 1 < s.size();
       dot = s.find('.', dot + 1)) {
    char c = s[dot + 1];
    if (is_letter(c, 'c') || is_letter(c, 'n') || is_letter(c, 'o') || is_letter(c, 't')) return 0;
  }
  return npos;
}
std::size_t bare_resolution_start(std::string_view s) { return either(has(s, '0')); }
template <const std::string_view& literal>
std::size_t literal_start(std::string_view s) {
  return s.find(literal);
}
std::size_t space_run_start(std::string_view s) {
  return first_pair<text::space_length_at, space_starts>(s);
}
std::size_t dash_run_start(std::string_view s) {
  return first_pair<dash_run_length_at, dash_run_starts>(s);
}
std::size_t leading_run_start(std::string_view s) {
  return either(!s.empty() && is_dash_or_space(text::utf8::decode(s, 0).cp));
}
// The start of the last run of {-, –, —, _, white space}, when it ends the text.
std::size_t trailing_run_start(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    text::utf8::Decoded d = text::utf8::decode_before(s, end);
    if (d.cp == text::utf8::invalid || !is_dash_or_space(d.cp)) break;
    end -= d.len;
  }
  return end == s.size() ? npos : end;
}
std::size_t leading_number_start(std::string_view s) {
  return either(!s.empty() && may_be_digit_byte(static_cast<unsigned char>(s[0])));
}
// No decimal digit lies in the ideograph, kana or Hangul blocks.
bool may_be_digit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return c != text::utf8::invalid && !(c >= 0x3040 && c <= 0x30FF) &&
         !(c >= 0x3400 && c <= 0x9FFF) && !(c >= 0xAC00 && c <= 0xD7AF);
}
// The start of the trailing stretch of digits, separators and white space,
// when the text ends with a digit (or a digit and a line feed).
std::size_t trailing_number_start(std::string_view s) {
  std::size_t end = s.size();
  if (end > 0 && s[end - 1] == '\n') --end;
  if (end == 0 || !may_be_digit(text::utf8::decode_before(s, end).cp)) return npos;
  while (end > 0) {
    char32_t c = text::utf8::decode_before(s, end).cp;
    if (!may_be_digit(c) && !is_dash_or_space(c) && c != '.') break;
    end -= text::utf8::decode_before(s, end).len;
  }
  return end;
}

// An opening bracket with a closing one somewhere after it.
template <const std::string_view& open, const std::string_view& close>
std::size_t bracket_start(std::string_view s) {
  std::size_t at = s.find(open);
  if (at == s.npos || s.find(close, at + open.size()) == s.npos) return npos;
  return at;
}
std::size_t any_bracket_start(std::string_view s) {
  std::size_t at = npos;
  for (std::string_view open : {"(", "（", "【", "[", "｛"}) at = std::min(at, s.find(open));
  if (at == npos) return npos;
  for (std::string_view close : {")", "）", "】", "]", "｝"})
    if (s.find(close, at) != s.npos) return at;
  return npos;
}

constexpr std::string_view paren_default = "(默认)";
constexpr std::string_view fullwidth_default = "（默认）";
constexpr std::string_view lenticular_default = "【默认】";
constexpr std::string_view brace_default = "{默认}";
constexpr std::string_view paren_hd = "(高清)";
constexpr std::string_view fullwidth_hd = "（高清）";
constexpr std::string_view lenticular_hd = "【高清】";
constexpr std::string_view paren_sd = "(标清)";
constexpr std::string_view fullwidth_sd = "（标清）";
constexpr std::string_view lenticular_sd = "【标清】";
constexpr std::string_view open_square = "[", close_square = "]";
constexpr std::string_view open_paren = "(", close_paren = ")";
constexpr std::string_view open_fullwidth = "（", close_fullwidth = "）";
constexpr std::string_view open_lenticular = "【", close_lenticular = "】";
constexpr std::string_view open_brace = "{", close_brace = "}";

// The 21 junk patterns, in order, matched case-insensitively.
const std::array<Regex, 21>& junk_patterns() {
  constexpr unsigned ci = Regex::caseless;
  static const std::array<Regex, 21> list{{
      Regex(R"(\b\d{3,4}[xX]\d{3,4}\b)", ci, resolution_start),
      Regex(R"([\[【\(（]\d{3,4}[Pp]?[\]】\)）])", ci, first_tag_opening<tag_digit>),
      Regex(R"([\[【\(（][24][Kk][\]】\)）])", ci, first_tag_opening<tag_2k_4k>),
      Regex(R"([\[【\(（](?:H[DR]|FHD|UHD)[\]】\)）])", ci, first_tag_opening<tag_hd>),
      Regex(R"(\b(?:HD|FHD|UHD|4K|2K|1080[Pp]|720[Pp]|480[Pp])\b)", ci, word_list_start),
      Regex(R"(\b(?:BDRip|WEB-DL|WEBRip|HDRip|DVDRip|BluRay|BLURAY)\b)", ci, word_list_start),
      Regex(R"(\b(?:x264|x265|H264|H265|HEVC|AVC|AV1|VP9)\b)", ci, word_list_start),
      Regex(R"(\b(?:AAC|DTS|AC3|FLAC|MP3|DDP?5\.1|Atmos)\b)", ci, word_list_start),
      // \b(www\.\S+?\.(?:com|net|org|tv|cc))\b
      Regex(R"(\bwww\.(?:\S+?\.(?:com|net|org|tv|cc)\b|\S*+(*SKIP)(*F)))", ci, www_start),
      // \b\S+?\.(?:com|net|org|tv|cc)\b
      Regex(R"(\b(?:\S+?\.(?:com|net|org|tv|cc)\b|\S*+(*SKIP)(*F)))", ci, domain_start),
      Regex(R"((?<=[-–—_\s])(?:1080|2160|720|480)(?=[-–—_\s]|$))", ci, bare_resolution_start),
      Regex(R"(\(默认\))", ci, literal_start<paren_default>),
      Regex(R"(（默认）)", ci, literal_start<fullwidth_default>),
      Regex(R"(【默认】)", ci, literal_start<lenticular_default>),
      Regex(R"(\{默认\})", ci, literal_start<brace_default>),
      Regex(R"(\(高清\))", ci, literal_start<paren_hd>),
      Regex(R"(（高清）)", ci, literal_start<fullwidth_hd>),
      Regex(R"(【高清】)", ci, literal_start<lenticular_hd>),
      Regex(R"(\(标清\))", ci, literal_start<paren_sd>),
      Regex(R"(（标清）)", ci, literal_start<fullwidth_sd>),
      Regex(R"(【标清】)", ci, literal_start<lenticular_sd>),
  }};
  return list;
}
constexpr std::size_t first_word_list = 4;  // patterns 5 to 8: quality, source, codecs
constexpr std::size_t word_lists = 4;

// Patterns 5 to 8 in one pass. Their words never overlap, and removing a
// whole word from between two non-word characters can neither make nor break
// a match of another, so one pass removes what four do; but only in
// well-formed text, where a removal cannot join stray bytes into a character.
const Regex& junk_words() {
  static const Regex r(R"(\b(?:HD|FHD|UHD|4K|2K|1080[Pp]|720[Pp]|480[Pp])"
                       R"(|BDRip|WEB-DL|WEBRip|HDRip|DVDRip|BluRay|BLURAY)"
                       R"(|x264|x265|H264|H265|HEVC|AVC|AV1|VP9)"
                       R"(|AAC|DTS|AC3|FLAC|MP3|DDP?5\.1|Atmos)\b)",
                       Regex::caseless, word_list_start);
  return r;
}

// \s{2,}
const Regex& space_run() {
  static const Regex r(R"(\s{2,})", Regex::none, space_run_start);
  return r;
}
// [_\-\s]{2,}
const Regex& dash_run() {
  static const Regex r(R"([_\-\s]{2,})", Regex::none, dash_run_start);
  return r;
}
// ^\s*[-–—_\s]+\s*
const Regex& leading_run() {
  static const Regex r(R"(^\s*[-–—_\s]+\s*)", Regex::none, leading_run_start);
  return r;
}
// \s*[-–—_\s]+\s*$  (the match is the whole last run, when it ends the text)
const Regex& trailing_run() {
  static const Regex r(R"([-–—_\s]++(?:$|(*SKIP)(*F)))", Regex::none, trailing_run_start);
  return r;
}
// ^\d+\s*[-–—._\s]\s*
const Regex& leading_number() {
  static const Regex r(R"(^\d+\s*[-–—._\s]\s*)", Regex::none, leading_number_start);
  return r;
}
// \s*[-–—._\s]\s*\d+$  (one separator character: either white space alone, or
// one of -–—._ with white space around it)
const Regex& trailing_number() {
  static const Regex r(R"((?<!\s)(?:\s++|\s*+[-–—._]\s*+)\d++$)", Regex::none,
                       trailing_number_start);
  return r;
}

// \[.*?\]  and the other kinds: an opening bracket up to the nearest closing
// one before any line feed.
const Regex& square() {
  static const Regex r(R"(\[[^\]\n]*+(?:\]|(*SKIP)(*F)))", Regex::none,
                       bracket_start<open_square, close_square>);
  return r;
}
const Regex& fullwidth_paren() {
  static const Regex r(R"(（[^）\n]*+(?:）|(*SKIP)(*F)))", Regex::none,
                       bracket_start<open_fullwidth, close_fullwidth>);
  return r;
}
const Regex& paren() {
  static const Regex r(R"(\([^\)\n]*+(?:\)|(*SKIP)(*F)))", Regex::none,
                       bracket_start<open_paren, close_paren>);
  return r;
}
const Regex& lenticular() {
  static const Regex r(R"(【[^】\n]*+(?:】|(*SKIP)(*F)))", Regex::none,
                       bracket_start<open_lenticular, close_lenticular>);
  return r;
}
const Regex& brace() {
  static const Regex r(R"(\{[^\}\n]*+(?:\}|(*SKIP)(*F)))", Regex::none,
                       bracket_start<open_brace, close_brace>);
  return r;
}
// [\(（【\[｛].*?[\)）】\]｝]
const Regex& any_bracket() {
  static const Regex r(R"([\(（【\[｛][^\)）】\]｝\n]*+(?:[\)）】\]｝]|(*SKIP)(*F)))", Regex::none,
                       any_bracket_start);
  return r;
}
// \s*[-–—_\s]+\s*
const Regex& artist_cut() {
  static const Regex r(R"(\s*[-–—_\s]+\s*)");
  return r;
}

void strip_part(std::string& part) {
  for (const Regex* r : {&paren(), &fullwidth_paren(), &lenticular(), &square(), &brace()}) {
    r->replace_all(part, "");
    trim_in_place(part);
  }
}

void bracket_fallback(std::string& s) {
  any_bracket().replace_all(s, "");
  brace().replace_all(s, "");
  space_run().replace_all(s, " ");
  trim_in_place(s);
}

}  // namespace

std::string Sorvella::_apply_rename_rules(std::string_view filename_no_ext,
                                          const RenameRuleOptions& options) {
  std::string cleaned(text::trim(filename_no_ext));

  if (options.clean_junk) {
    const auto& junk = junk_patterns();
    for (std::size_t i = 0; i < junk.size(); ++i) {
      if (i == first_word_list && text::utf8::is_valid(cleaned)) {
        junk_words().replace_all(cleaned, "");
        i += word_lists - 1;
        continue;
      }
      junk[i].replace_all(cleaned, "");
    }
    space_run().replace_all(cleaned, " ");
    dash_run().replace_all(cleaned, " - ");
    leading_run().replace_all(cleaned, "");
    trailing_run().replace_all(cleaned, "");
    trim_in_place(cleaned);
    if (cleaned.empty()) return std::string(filename_no_ext);
  }

  if (options.remove_number) {
    leading_number().replace_all(cleaned, "");
    trim_in_place(cleaned);
    trailing_number().replace_all(cleaned, "");
    trim_in_place(cleaned);
    if (cleaned.empty()) return std::string(filename_no_ext);
  }

  if (options.remove_brackets) {
    for (const Regex* r : {&square(), &fullwidth_paren(), &paren(), &lenticular(), &brace()})
      r->replace_all(cleaned, "");
    space_run().replace_all(cleaned, " ");
    trim_in_place(cleaned);
    leading_run().replace_all(cleaned, "");
    trailing_run().replace_all(cleaned, "");
    if (cleaned.empty()) return std::string(filename_no_ext);
  }

  if (options.artist_title || options.title_artist) {
    Regex::Split parts = artist_cut().split_once(cleaned);
    bool done = false;
    if (parts.cut) {
      std::string artist(parts.first);
      std::string title(parts.second);
      strip_part(artist);
      strip_part(title);
      if (!artist.empty() && !title.empty()) {
        cleaned = options.artist_title ? artist + " - " + title : title + " - " + artist;
        done = true;
      }
    }
    if (!done) bracket_fallback(cleaned);
  }

  return cleaned;
}
