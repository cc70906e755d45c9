#pragma once
// The tree walk behind platform::walk_files, over a reader of one folder at a
// time, so that the order, skip and loop rules are shared by both systems.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/fs.h"

namespace platform::walk {

enum class EntryKind {
  file,         // anything that is not a folder
  folder,       // a folder to enter
  folder_link,  // a symbolic link to a folder: neither entered nor reported
};

struct Entry {
  std::string name;
  EntryKind kind;
};

// Identity of a folder on its device (device and inode, or volume serial and
// file index).
using FolderId = std::pair<std::uint64_t, std::uint64_t>;

struct Folder {
  FolderId id;
  std::vector<Entry> entries;  // in listing order
};

class FolderReader {
 public:
  virtual ~FolderReader() = default;
  // The whole listing of one folder, or nothing when it cannot be opened or
  // the listing fails part-way. `top` is true for the walk's first folder,
  // which may itself be a link; a sub-folder is opened without following one.
  virtual std::optional<Folder> read(const std::string& path, bool top) = 0;
};

// Joins names to paths by the native rule.
void walk_tree(FolderReader& reader, std::string_view top, const FileVisitor& visit);

}  // namespace platform::walk
