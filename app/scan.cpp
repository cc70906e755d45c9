// Folder choice and the scan that fills the left list.

#include <string>
#include <vector>

#include "app/engine/folder_scan.h"
#include "app/sorvella.h"
#include "platform/fs.h"
#include "text/whitespace.h"

// Turns a chosen folder into the rows of the left list. Choosing a folder stores it and scans at
// once, a change of file types scans again once a folder is set, and both go through
// _refresh_file_list. That replaces original_files and, with it, empties the right list and
// rename_map, since names worked out for the former files no longer apply.
void Sorvella::_browse_folder() {
  const std::string folder = tk::choose_directory("选择 QVX 文件所在文件夹");
  if (folder.empty()) return;
  folder_path.set(folder);
  _refresh_file_list();
}

void Sorvella::_on_ext_changed() {
  if (!folder_path.get().empty()) _refresh_file_list();
}

void Sorvella::_refresh_file_list() {
  platform::FileSystem& fs = platform::system_fs();
  const std::string folder(text::trim(folder_path.get()));
  if (folder.empty() || !fs.is_dir(folder)) return;

  std::vector<std::string> selected_exts;
  for (const auto& [ext, var] : ext_vars)
    if (var.get()) selected_exts.push_back(ext);
  if (selected_exts.empty()) {
    tk::call({status_label, "configure", "-text", "请至少选择一个文件类型"});
    return;
  }

  // Emptied first: a top-folder listing that fails leaves it empty, the
  // lists and the preview as they were (the map keeps its paths).
  rename_map.keep_paths(original_files);
  original_files = {};
  const bool whole_tree = include_subfolders.get();
  // Once the listing holds, the old rows and the preview go, before the new
  // list is made.
  folder_scan::SortedFiles found =
      folder_scan::sorted_files(fs, folder, selected_exts, whole_tree, [this] {
        rename_map = {};
        tk::listbox_clear(right_listbox);
        tk::listbox_clear(left_listbox);
      });
  original_files = std::move(found.paths);

  std::string row;
  tk::listbox_set(left_listbox, original_files.size(), [&](std::size_t i) {
    row = found.rows(original_files[i]);
    return std::string_view(row);
  });
  tk::call({status_label, "configure", "-text",
            "共扫描到 " + std::to_string(original_files.size()) + " 个视频文件"});
}
