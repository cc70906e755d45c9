#include "app/engine/confirm_plan.h"

#include <algorithm>
#include <unordered_map>

#include "platform/paths.h"

namespace confirm_plan {

RenameMap::RenameMap(std::initializer_list<RenameEntry> entries)
    : RenameMap(std::span<const RenameEntry>(entries.begin(), entries.size())) {}

RenameMap::RenameMap(std::span<const RenameEntry> entries) {
  own_paths_.reserve(entries.size());
  names_.reserve(entries.size());
  for (const auto& [path, name] : entries) {
    own_paths_.push_back(path);
    names_.push_back(name);
  }
}

RenameMap RenameMap::viewing(const std::vector<std::string>& paths, std::vector<std::string> names) {
  RenameMap map;
  map.viewed_ = &paths;
  map.names_ = std::move(names);
  return map;
}

void RenameMap::keep_paths(std::vector<std::string>& paths) {
  if (viewed_ != &paths) return;
  own_paths_ = std::move(paths);
  paths.clear();
  viewed_ = nullptr;
}

std::vector<std::string> duplicate_names(const RenameMap& rename_map) {
  std::unordered_map<std::string_view, std::size_t> counts;
  for (const std::string& name : rename_map.names()) ++counts[name];
  std::vector<std::string> duplicates;
  for (const std::string& name : rename_map.names()) {
    auto it = counts.find(name);
    if (it->second > 1) {
      duplicates.push_back(name);
      it->second = 0;  // list each name once
    }
  }
  return duplicates;
}

std::string duplicate_warning(std::span<const std::string> duplicates) {
  std::string text = "修改后存在重复文件名，请检查:\n";
  // With 12 duplicates, ten are listed and the other two go unmentioned.
  std::size_t shown = std::min<std::size_t>(duplicates.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += '\n';
    text += "  • ";
    text += duplicates[i];
  }
  return text;
}

std::vector<RenameEntry> change_list(const RenameMap& rename_map) {
  std::vector<RenameEntry> changes;
  for (const auto& [path, name] : rename_map)
    if (paths::native::file_name(path) != name) changes.emplace_back(path, name);
  return changes;
}

std::string question_text(std::size_t count) {
  return "即将重命名 " + std::to_string(count) + " 个文件，是否继续？";
}

Plan plan(const RenameMap& rename_map) {
  if (rename_map.empty())
    return {Step::nothing_previewed, "提示", "请先点击「预览修改」查看效果。", {}};
  std::vector<std::string> duplicates = duplicate_names(rename_map);
  if (!duplicates.empty()) return {Step::duplicates, "警告", duplicate_warning(duplicates), {}};
  std::vector<RenameEntry> changes = change_list(rename_map);
  if (changes.empty()) return {Step::nothing_to_change, "提示", "没有需要修改的文件名。", {}};
  std::string question = question_text(changes.size());
  return {Step::ask, "确认修改", std::move(question), std::move(changes)};
}

Outcome rename_all(platform::FileSystem& fs, std::span<const RenameEntry> changes) {
  Outcome outcome;
  for (const auto& [old_path, new_name] : changes) {
    std::string name(paths::native::file_name(old_path));
    // A new name holding a separator or a drive would leave the folder.
    if (paths::native::file_name(new_name) != new_name) {
      outcome.failed.push_back({std::move(name), new_name, fs.invalid_name_error()});
      continue;
    }
    std::string target = paths::native::join(paths::native::parent(old_path), new_name);
    // Order matters here: with a to b before b to c, the first fails because b still exists and
    // the second succeeds; in the reverse order both can succeed.
    if (fs.exists(target)) {
      outcome.failed.push_back({std::move(name), new_name, std::string(kTargetExists)});
      continue;
    }
    if (auto error = fs.rename_noreplace(old_path, target))
      outcome.failed.push_back({std::move(name), new_name, std::move(*error)});
    else
      ++outcome.success;
  }
  return outcome;
}

std::string report_text(const Outcome& outcome) {
  std::string text = "成功重命名 " + std::to_string(outcome.success) + " 个文件。";
  if (outcome.failed.empty()) return text;
  text += "\n失败 " + std::to_string(outcome.failed.size()) + " 个:\n";
  // Eight failures give five lines and a closing line that counts the other 3.
  std::size_t shown = std::min<std::size_t>(outcome.failed.size(), 5);
  for (std::size_t i = 0; i < shown; ++i) {
    const Failure& f = outcome.failed[i];
    text += "  • " + f.name + " → " + f.new_name + " (" + f.reason + ")\n";
  }
  if (outcome.failed.size() > 5)
    text += "  ... 以及另外 " + std::to_string(outcome.failed.size() - 5) + " 个\n";
  return text;
}

}  // namespace confirm_plan
