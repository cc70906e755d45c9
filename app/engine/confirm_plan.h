#pragma once
// The confirmation of a preview: the checks and texts before the renames, the
// renames themselves over the file-system interface, and the report.

#include <cstddef>
#include <initializer_list>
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

// The rename map. Made by the preview, it views the listed paths instead of
// copying them; keep_paths() hands it those paths before the list changes.
class RenameMap {
 public:
  // Entry i as the full path and the new name.
  using Entry = std::pair<const std::string&, const std::string&>;

  RenameMap() = default;
  // A map that holds its own entries.
  RenameMap(std::initializer_list<RenameEntry> entries);
  RenameMap(std::span<const RenameEntry> entries);
  RenameMap(const std::vector<RenameEntry>& entries)
      : RenameMap(std::span<const RenameEntry>(entries)) {}
  // Entry i is paths[i] and names[i] (as many of each). `paths` is viewed:
  // it must not change while the map views it.
  static RenameMap viewing(const std::vector<std::string>& paths, std::vector<std::string> names);

  // When the map views `paths`, it takes them over, and `paths` is left
  // empty; otherwise nothing changes.
  void keep_paths(std::vector<std::string>& paths);

  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  Entry operator[](std::size_t i) const { return {paths()[i], names_[i]}; }
  const std::vector<std::string>& names() const { return names_; }

  class iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const RenameMap* map, std::size_t i) : map_(map), i_(i) {}
    Entry operator*() const { return (*map_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++i_;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    const RenameMap* map_ = nullptr;
    std::size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  const std::vector<std::string>& paths() const { return viewed_ ? *viewed_ : own_paths_; }
  const std::vector<std::string>* viewed_ = nullptr;
  std::vector<std::string> own_paths_;
  std::vector<std::string> names_;
};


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
Plan plan(const RenameMap& rename_map);

// The distinct new names that occur more than once (exact comparison), in
// the order of their first occurrence.
std::vector<std::string> duplicate_names(const RenameMap& rename_map);
// The warning for the first ten of them.
std::string duplicate_warning(std::span<const std::string> duplicates);
// The entries whose new name differs from the current one, in map order.
std::vector<RenameEntry> change_list(const RenameMap& rename_map);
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
