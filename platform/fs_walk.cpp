/*
 * Walks a folder tree with an explicit stack, so deep trees cost heap memory and not call depth.
 * The reader delivers one whole folder at a time.
 */
#include "platform/fs_walk.h"

#include <set>

#include "platform/paths.h"

namespace platform::walk {

void walk_tree(FolderReader& reader, std::string_view top, const FileVisitor& visit) {
  std::set<FolderId> visited;
  // Folders still to walk; the next one is at the back.
  std::vector<std::string> pending{std::string(top)};
  bool first = true;
  while (!pending.empty()) {
    std::string path = std::move(pending.back());
    pending.pop_back();
    std::optional<Folder> folder = reader.read(path, first);
    first = false;
    if (!folder || !visited.insert(folder->id).second) continue;

    std::vector<std::string_view> subfolders;
    for (const Entry& e : folder->entries) {
      if (e.kind == EntryKind::file) visit(path, e.name);
      else if (e.kind == EntryKind::folder) subfolders.push_back(e.name);
    }
    // Pushed in reverse because the back is taken next: for a, b the stack gets b then a, so a's
    // whole subtree precedes b.
    for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
      pending.push_back(paths::native::join(path, *it));
  }
}

}  // namespace platform::walk
