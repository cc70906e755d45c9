#pragma once
// Which scanned files are kept, and in which order and with which row text
// they are listed. Pure text functions; the scan itself is folder_scan.h.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scan_order {

// True when the name's last extension, dot removed and lower-cased by the
// full mapping, equals one of the selected extensions. A name without
// extension or ending in a dot is never accepted.
bool extension_selected(std::string_view name, std::span<const std::string> selected_exts);

struct SortKey {
  std::string folder;  // the file's folder relative to the scan folder; "." for the scan folder
  std::string name;    // the file name by the full lower-case mapping

  friend bool operator==(const SortKey&, const SortKey&) = default;
};

// The path rules of one system. Both paths are made absolute against `cwd`
// and normalised ("." and ".." resolved, repeated separators merged) before
// the relative path is taken; its components keep their spelling and are
// joined by the system's separator; "." when both name the same folder.
namespace win {
// '\' and '/' separate; drives and UNC shares; components match ignoring
// letter case; joined by '\'.
std::string relative_path(std::string_view path, std::string_view base, std::string_view cwd);
SortKey sort_key(std::string_view path, std::string_view folder, std::string_view cwd);
// Relative path in whole-tree mode, file name alone otherwise.
std::string display_text(std::string_view path, std::string_view folder, std::string_view cwd,
                         bool include_subfolders);
}  // namespace win

namespace posix {
// '/' separates; components match exactly; joined by '/'.
std::string relative_path(std::string_view path, std::string_view base, std::string_view cwd);
SortKey sort_key(std::string_view path, std::string_view folder, std::string_view cwd);
std::string display_text(std::string_view path, std::string_view folder, std::string_view cwd,
                         bool include_subfolders);
}  // namespace posix

#ifdef _WIN32
namespace native = win;
#else
namespace native = posix;
#endif

// The native relative path of a file's folder, computed once for a run of
// files in the same folder: below() gives it for a file whose folder lies at
// or below the scan folder (where sort key and row follow from it), and
// nothing otherwise.
class FolderCache {
 public:
  std::optional<std::string> below(std::string_view path, std::string_view folder,
                                   std::string_view cwd);

 private:
  bool valid_ = false, below_ = false;
  std::string head_, relative_;
};

using SortKeyFn = SortKey (*)(std::string_view path, std::string_view folder, std::string_view cwd);

// Orders the paths by their sort keys (folder part, then name part, each
// compared code point by code point); paths with equal keys keep their
// order. Each key is computed once.
void sort_paths(std::vector<std::string>& paths, std::string_view folder, std::string_view cwd,
                SortKeyFn key = &native::sort_key);

}  // namespace scan_order
