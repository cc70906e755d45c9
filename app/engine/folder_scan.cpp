#include "app/engine/folder_scan.h"

#include "platform/paths.h"

namespace folder_scan {

std::vector<std::string> collect_files(platform::FileSystem& fs, std::string_view folder,
                                       std::span<const std::string> selected_exts,
                                       bool include_subfolders,
                                       const std::function<void()>& listed) {
  std::vector<std::string> found;
  if (include_subfolders) {
    if (listed) listed();
    fs.walk_files(folder, [&](std::string_view dir, std::string_view name) {
      if (scan_order::extension_selected(name, selected_exts))
        found.push_back(paths::native::join(dir, name));
    });
    return found;
  }
  const std::vector<std::string> names = fs.list_dir(folder);
  if (listed) listed();
  for (const std::string& name : names) {
    if (!scan_order::extension_selected(name, selected_exts)) continue;
    std::string path = paths::native::join(folder, name);
    if (fs.is_file(path)) found.push_back(std::move(path));
  }
  return found;
}

RowTexts::RowTexts(std::string_view folder, std::string cwd, bool include_subfolders)
    : folder_(folder), cwd_(std::move(cwd)), include_subfolders_(include_subfolders) {}

std::string RowTexts::operator()(const std::string& p) {
  std::optional<std::string> rel;
  if (include_subfolders_) rel = cache_.below(p, folder_, cwd_);
  if (!rel) return scan_order::native::display_text(p, folder_, cwd_, include_subfolders_);
  std::string_view name = paths::native::file_name(p);
  return *rel == "." ? std::string(name) : paths::native::join(*rel, name);
}

SortedFiles sorted_files(platform::FileSystem& fs, std::string_view folder,
                         std::span<const std::string> selected_exts, bool include_subfolders,
                         const std::function<void()>& listed) {
  std::vector<std::string> paths =
      collect_files(fs, folder, selected_exts, include_subfolders, listed);
  std::string cwd = fs.working_folder();
  scan_order::sort_paths(paths, folder, cwd);
  return {std::move(paths), RowTexts(folder, std::move(cwd), include_subfolders)};
}

ScanResult scan_files(platform::FileSystem& fs, std::string_view folder,
                      std::span<const std::string> selected_exts, bool include_subfolders) {
  SortedFiles found = sorted_files(fs, folder, selected_exts, include_subfolders);
  ScanResult result;
  result.rows.reserve(found.paths.size());
  for (const std::string& p : found.paths) result.rows.push_back(found.rows(p));
  result.paths = std::move(found.paths);
  return result;
}

}  // namespace folder_scan
