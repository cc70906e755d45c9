#pragma once
// Pure per-file naming of the preview: from the listed full paths and the
// option values, the new file names, the changed count and the status text.
// No toolkit, no file system; the caller reads the option variables (and
// handles an integer field that does not read) before calling.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/big_integer.h"

namespace naming {

inline constexpr std::string_view NUMBER_FRONT = "前面";
inline constexpr std::string_view NUMBER_BACK = "后面";
inline constexpr int NUM_WIDTH = 8;

// The option values, named after their variables.
struct Options {
  bool rule_clean_junk = false;
  bool rule_remove_number = false;
  bool rule_remove_brackets = false;
  bool rule_artist_title = false;
  bool rule_title_artist = false;
  bool rule_add_number = false;
  bool rule_detect_language = false;
  bool rule_insert_char = false;
  bool rule_remove_text = false;
  bool rule_replace_text = false;
  std::string number_position{NUMBER_FRONT};  // NUMBER_FRONT or NUMBER_BACK
  // The integer fields, as read: of any size.
  text::BigInteger start_num = 1;             // used only with rule_add_number
  std::string insert_text = "国漫";
  text::BigInteger insert_pos = 3;  // used only with rule_insert_char; clamped per name
  std::string remove_text = "国漫";
  std::string replace_from = "国漫";
  std::string replace_to = "动漫";
};

struct Preview {
  std::vector<std::string> names;  // the new file name of each listed file, in list order
  std::size_t changed = 0;         // names that differ from the file name
  std::string summary;             // the rule summary, "无规则" when no rule is ticked
  std::string status;              // the status-line text
};

// The whole run over `original_files`. The files are named on up to
// `max_threads` threads; the result does not depend on how many.
inline constexpr unsigned MAX_THREADS = 8;
Preview preview(std::span<const std::string> original_files, const Options& options,
                unsigned max_threads = MAX_THREADS);

// The new file name of the file at `path`, listed at `index` (from 0).
std::string new_file_name(std::string_view path, std::size_t index, const Options& options);

// One label per ticked rule joined by " + ", or "无规则".
std::string rule_summary(const Options& options);

// "预览就绪 [summary] — 共 N 个文件，其中 M 个文件名将变更"
std::string status_text(std::string_view summary, std::size_t files, std::size_t changed);

// The running number start + index in decimal, zero-padded to NUM_WIDTH
// characters (a minus sign first and counted), never cut.
std::string number_text(long long start, std::size_t index);
std::string number_text(const text::BigInteger& start, std::size_t index);

// `text` inserted after `pos` characters of `stem`, pos clamped to
// 0..length; an empty text changes nothing.
std::string insert_at(std::string_view stem, long long pos, std::string_view text);

// Every non-overlapping occurrence of `from`, left to right, replaced by
// `to`; an empty `from` changes nothing. Occurrences are whole characters.
std::string replace_text(std::string_view s, std::string_view from, std::string_view to);

}  // namespace naming
