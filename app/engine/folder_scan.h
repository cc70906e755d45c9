#pragma once
// Collecting, ordering and labelling the video files of a scan folder, over
// the file-system interface (the real one is platform::system_fs()).

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/scan_order.h"
#include "platform/fs.h"

namespace folder_scan {

struct ScanResult {
  std::vector<std::string> paths;  // full paths in list order
  std::vector<std::string> rows;   // the left list's text for each path
};

// The accepted files in the order found. `folder` is the trimmed folder text,
// already known to be a folder. Whole-tree mode walks the tree and never
// fails; top-folder mode lists the folder once, keeps the names whose joined
// path is a file, and lets the listing's platform::FsError propagate.
// `listed`, when given, runs once nothing can fail any more: before the walk,
// or after the listing.
std::vector<std::string> collect_files(platform::FileSystem& fs, std::string_view folder,
                                       std::span<const std::string> selected_exts,
                                       bool include_subfolders,
                                       const std::function<void()>& listed = {});

// The left list's text of each listed path (native path rules), asked for in
// list order: a run of files in one folder computes the folder's part once.
class RowTexts {
 public:
  RowTexts(std::string_view folder, std::string cwd, bool include_subfolders);
  std::string operator()(const std::string& path);

 private:
  std::string folder_, cwd_;
  bool include_subfolders_;
  scan_order::FolderCache cache_;
};

// collect_files, then the sort (native path rules, the working folder read
// once): the full paths in list order, and their row texts to ask for.
struct SortedFiles {
  std::vector<std::string> paths;
  RowTexts rows;
};
SortedFiles sorted_files(platform::FileSystem& fs, std::string_view folder,
                         std::span<const std::string> selected_exts, bool include_subfolders,
                         const std::function<void()>& listed = {});

// sorted_files with every row text.
ScanResult scan_files(platform::FileSystem& fs, std::string_view folder,
                      std::span<const std::string> selected_exts, bool include_subfolders);

}  // namespace folder_scan
