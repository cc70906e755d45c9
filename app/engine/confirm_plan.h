#pragma once
// The confirmation of a preview: the checks and texts before the renames, the
// renames themselves over the file-system interface, and the report.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace confirm_plan {

// One entry of the rename map: a file's full path and its new name (name and
// extension, no folder). The map holds one per listed file, in list order.
using RenameEntry = std::pair<std::string, std::string>;
using RenameEntries = std::span<const RenameEntry>;

enum class Step {
  nothing_previewed,  // information box, then stop
  duplicates,         // warning box, then stop
  nothing_to_change,  // information box, then stop
  ask,                // yes/no question; on yes, rename `changes`
};

struct Plan {
  Step step;
  std::string title;  // of the message box
  std::string text;
  std::vector<RenameEntry> changes;  // the change list, for Step::ask
};

// Decides what the confirmation shows first.
Plan plan(RenameEntries rename_map);

// The distinct new names that occur more than once (exact comparison), in
// the order of their first occurrence.
std::vector<std::string> duplicate_names(RenameEntries rename_map);
// The warning for the first ten of them.
std::string duplicate_warning(std::span<const std::string> duplicates);
// The entries whose new name differs from the current one, in map order.
std::vector<RenameEntry> change_list(RenameEntries rename_map);
std::string question_text(std::size_t count);

struct Failure {
  std::string name;      // current file name
  std::string new_name;
  std::string reason;
};

struct Outcome {
  std::size_t success = 0;
  std::vector<Failure> failed;  // in processing order
};

inline constexpr std::string_view kTargetExists = "目标文件已存在";
inline constexpr std::string_view kReportTitle = "完成";

// Renames each entry within its folder, in order, each decided by the disk
// at its turn: an existing target fails with kTargetExists, a refused rename
// with the system's error text, a new name that is not a bare file name with
// the system's text for an invalid name. Never replaces a file.
Outcome rename_all(platform::FileSystem& fs, std::span<const RenameEntry> changes);

// The report: the success count, then up to five failures and the count of
// the rest.
std::string report_text(const Outcome& outcome);

}  // namespace confirm_plan
