/*
 * Gathers the files with a selected extension, sorts them and builds one display row per path.
 * scan_files calls collect_files first and sorts before making any row, so paths and rows share
 * their indexes.
 */
#include "app/engine/folder_scan.h"

#include "app/engine/scan_order.h"
#include "platform/paths.h"

namespace folder_scan {

std::vector<std::string> collect_files(platform::FileSystem& fs, std::string_view folder,
                                       std::span<const std::string> selected_exts,
                                       bool include_subfolders) {
  std::vector<std::string> found;
  if (include_subfolders) {
    fs.walk_files(folder, [&](std::string_view dir, std::string_view name) {
      if (scan_order::extension_selected(name, selected_exts))
        found.push_back(paths::native::join(dir, name));
    });
    return found;
  }
  for (const std::string& name : fs.list_dir(folder)) {
    // Tests the name first, so the file system is asked only about entries with a selected
    // extension.
    if (!scan_order::extension_selected(name, selected_exts)) continue;
    std::string path = paths::native::join(folder, name);
    if (fs.is_file(path)) found.push_back(std::move(path));
  }
  return found;
}

ScanResult scan_files(platform::FileSystem& fs, std::string_view folder,
                      std::span<const std::string> selected_exts, bool include_subfolders) {
  ScanResult result;
  result.paths = collect_files(fs, folder, selected_exts, include_subfolders);
  std::string cwd = fs.working_folder();
  scan_order::sort_paths(result.paths, folder, cwd);
  result.rows.reserve(result.paths.size());
  scan_order::FolderCache cache;
  for (const std::string& p : result.paths) {
    std::optional<std::string> rel;
    // rel stays empty in top-folder mode or when the cache gives no answer; display_text then
    // builds the row.
    if (include_subfolders) rel = cache.below(p, folder, cwd);
    if (!rel) {
      result.rows.push_back(scan_order::native::display_text(p, folder, cwd, include_subfolders));
      continue;
    }
    std::string_view name = paths::native::file_name(p);
    // A rel of "." adds no folder to the row: x.mp4 stays x.mp4, while a rel of "a" puts a in
    // front of the name.
    result.rows.push_back(*rel == "." ? std::string(name) : paths::native::join(*rel, name));
  }
  return result;
}

}  // namespace folder_scan
