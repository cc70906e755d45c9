#include "app/engine/naming.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "app/sorvella.h"
#include "platform/paths.h"
#include "text/regex.h"
#include "text/utf8.h"
#include "text/whitespace.h"

namespace naming {

namespace {

// 64 bits do not hold the largest start plus the largest index, so the sum is taken in 128.
__extension__ typedef unsigned __int128 uint128;

// Each language keyword with every run of white space, dashes, dots and
// underscores that touches it: \s*[-–—._\s]*KEYWORD\s*[-–—._\s]*. The scan
// before the keyword is possessive (no keyword starts with one of those
// characters), and a run not followed by the keyword is skipped whole.
// Compiled once, at first use; nullptr for a text that is no keyword.
const text::Regex* keyword_pattern(std::string_view keyword) {
  constexpr auto& keywords = Sorvella::LANGUAGE_KEYWORDS;
  static const auto patterns = [] {
    std::array<std::unique_ptr<text::Regex>, keywords.size()> list;
    for (std::size_t i = 0; i < list.size(); ++i)
      list[i] = std::make_unique<text::Regex>(
          R"([-–—._\s]*+(?:)" + text::escape_pattern(keywords[i]) + R"([-–—._\s]*+|(*SKIP)(*F)))");
    return list;
  }();
  // The patterns stand at the same indexes as their keywords, so the position found here selects
  // the pattern.
  auto at = std::find(keywords.begin(), keywords.end(), keyword);
  return at == keywords.end() ? nullptr
                              : patterns[static_cast<std::size_t>(at - keywords.begin())].get();
}

// Removes the " - " that replace_all() leaves hanging when the keyword stood at either end of the
// stem. The set is given as UTF-32 so that the long dashes count as single characters.
std::string_view trim_keyword_leftovers(std::string_view s) {
  return text::trim_chars(text::trim(s), U"-–—._ ");
}

void append_decimal(std::string& out, uint128 v) {
  // The largest 128-bit value has 39 digits. They are produced lowest first and then written out
  // backwards.
  char buf[40];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  while (n > 0) out += buf[--n];
}

}  // namespace

// Works on sign and magnitude. Start -3 with index 1 gives below = 3 and magnitude 2, so one sign,
// six zeros and one digit: "-0000002".
std::string number_text(long long start, std::size_t index) {
  bool negative = false;
  uint128 magnitude;
  if (start >= 0) {
    magnitude = static_cast<uint128>(start) + index;
  } else {
    uint128 below = static_cast<uint128>(-(start + 1)) + 1;  // |start|, no overflow
    // Equality belongs here, so that a sum of zero carries no minus sign.
    if (index >= below) {
      magnitude = index - below;
    } else {
      negative = true;
      magnitude = below - index;
    }
  }
  std::string digits;
  append_decimal(digits, magnitude);
  std::string out = negative ? "-" : "";
  std::size_t used = out.size() + digits.size();
  // Without this test the unsigned subtraction would wrap for numbers longer than the width.
  if (used < static_cast<std::size_t>(NUM_WIDTH)) out.append(NUM_WIDTH - used, '0');
  out += digits;
  return out;
}

std::string number_text(const text::BigInteger& start, std::size_t index) {
  if (const std::optional<long long> small = start.to_long_long()) return number_text(*small, index);
  // Beyond 64 bits: at least 19 digits, so no padding.
  return start.plus(index).decimal();
}

std::string insert_at(std::string_view stem, long long pos, std::string_view text) {
  if (text.empty()) return std::string(stem);
  std::size_t at = 0;
  // pos counts characters while at is a byte offset: 2 characters into "歌手A" is byte 6.
  if (pos > 0) at = text::utf8::offset_of(stem, static_cast<unsigned long long>(pos));
  std::string out;
  out.reserve(stem.size() + text.size());
  out.append(stem.substr(0, at));
  out.append(text);
  out.append(stem.substr(at));
  return out;
}

// The search runs over s and not over out, so inserted text is not matched again. "aaa" with "aa"
// to "b" gives "ba".
std::string replace_text(std::string_view s, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t copied = 0;
  std::size_t at = s.find(from);
  while (at != std::string_view::npos) {
    // Only whole characters: a byte match that cuts a character is none.
    if (!text::utf8::is_boundary(s, at) || !text::utf8::is_boundary(s, at + from.size())) {
      at = s.find(from, at + 1);
      continue;
    }
    out.append(s.substr(copied, at - copied));
    out.append(to);
    copied = at + from.size();
    at = s.find(from, copied);
  }
  // Any replacement moves copied past a non-empty from, so 0 here means that nothing matched.
  if (copied == 0 && out.empty()) return std::string(s);
  out.append(s.substr(copied));
  return out;
}

std::string new_file_name(std::string_view path, std::size_t index, const Options& o) {
  std::string_view file_name = paths::native::file_name(path);
  std::string_view extension = paths::last_extension(file_name);
  std::string name_no_ext(paths::stem(file_name));

  bool artist_order = o.rule_artist_title || o.rule_title_artist;
  std::string lang;
  if (artist_order || o.rule_detect_language) {
    lang = Sorvella::_extract_language(name_no_ext);
    if (const text::Regex* pattern = keyword_pattern(lang)) {
      pattern->replace_all(name_no_ext, " - ");
      name_no_ext = std::string(trim_keyword_leftovers(name_no_ext));
    }
  }

  std::string s =
      Sorvella::_apply_rename_rules(name_no_ext, {.clean_junk = o.rule_clean_junk,
                                                  .remove_number = o.rule_remove_number,
                                                  .remove_brackets = o.rule_remove_brackets,
                                                  .artist_title = o.rule_artist_title,
                                                  .title_artist = o.rule_title_artist});

  if (o.rule_add_number && o.number_position == NUMBER_FRONT)
    s = number_text(o.start_num, index) + " - " + s;

  if (artist_order || o.rule_detect_language) {
    if (lang.empty()) lang = Sorvella::_detect_language(s);
    if (!lang.empty()) {
      if (artist_order)
        s += " - " + lang;
      else
        s += " [" + lang + "]";
    }
  }

  if (o.rule_add_number && o.number_position == NUMBER_BACK)
    s += " - " + number_text(o.start_num, index);
  if (o.rule_insert_char) s = insert_at(s, o.insert_pos.clamped(), o.insert_text);
  if (o.rule_remove_text) s = replace_text(s, o.remove_text, "");
  if (o.rule_replace_text) s = replace_text(s, o.replace_from, o.replace_to);

  s += extension;
  return s;
}

std::string rule_summary(const Options& o) {
  std::string out;
  auto add = [&out](std::string_view label) {
    if (!out.empty()) out += " + ";
    out += label;
  };
  if (o.rule_clean_junk) add("清理杂乱字符");
  if (o.rule_remove_number) add("移除编号");
  if (o.rule_remove_brackets) add("移除括号");
  if (o.rule_artist_title) add("歌手 - 歌名");
  if (o.rule_title_artist) add("歌名 - 歌手");
  if (o.rule_add_number) add("添加编号");
  if (o.rule_detect_language) add("检测语种");
  if (o.rule_insert_char) add("插入「" + o.insert_text + "」@" + o.insert_pos.decimal());
  if (o.rule_remove_text) add("删除「" + o.remove_text + "」");
  if (o.rule_replace_text) add("替换「" + o.replace_from + "」→「" + o.replace_to + "」");
  return out.empty() ? std::string("无规则") : out;
}

std::string status_text(std::string_view summary, std::size_t files, std::size_t changed) {
  std::string out = "预览就绪 [";
  out += summary;
  out += "] — 共 " + std::to_string(files) + " 个文件，其中 " + std::to_string(changed) +
         " 个文件名将变更";
  return out;
}

Preview preview(std::span<const std::string> original_files, const Options& options,
                unsigned max_threads) {
  Preview result;
  const std::size_t n = original_files.size();
  result.names.resize(n);
  // Each name depends on its path, its index and the options alone, so the
  // files are split into ranges, one per thread, each with its own count.
  constexpr std::size_t min_per_thread = 256;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      std::clamp<std::size_t>(n / min_per_thread, 1, std::min(std::max(1u, max_threads), cores));
  std::vector<std::size_t> changed(threads, 0);
  std::vector<std::exception_ptr> errors(threads);
  const auto name_range = [&](std::size_t t) {
    try {
      const std::size_t begin = n * t / threads, end = n * (t + 1) / threads;
      for (std::size_t i = begin; i < end; ++i) {
        const std::string& path = original_files[i];
        result.names[i] = new_file_name(path, i, options);
        if (result.names[i] != paths::native::file_name(path)) ++changed[t];
      }
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(name_range, t);
    name_range(0);
  }
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
  for (std::size_t c : changed) result.changed += c;
  result.summary = rule_summary(options);
  result.status = status_text(result.summary, n, result.changed);
  return result;
}

}  // namespace naming
