#pragma once
// Collecting, ordering and labelling the video files of a scan folder, over
// the file-system interface (the real one is platform::system_fs()).

#include <span>
#include <string>
#include <string_view>
#include <vector>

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
std::vector<std::string> collect_files(platform::FileSystem& fs, std::string_view folder,
                                       std::span<const std::string> selected_exts,
                                       bool include_subfolders);

// collect_files, then the sort and the row texts (native path rules, the
// working folder read once).
ScanResult scan_files(platform::FileSystem& fs, std::string_view folder,
                      std::span<const std::string> selected_exts, bool include_subfolders);

}  // namespace folder_scan
