#pragma once
// File-system access for the scan and the renames. Paths are UTF-8 text on
// Windows (converted to UTF-16 at the system boundary; unpaired surrogates
// survive as WTF-8) and plain bytes on POSIX, never re-encoded.
//
// The free functions act on the real file system; `FileSystem` is the same
// set as an interface, so the engine can be driven by a fake in tests.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A folder listing that failed; what() is the system's error text.
class FsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Called once per file found by a walk: the folder's path (the top folder's
// text with names joined to it by the native rule) and the file's name.
using FileVisitor = std::function<void(std::string_view folder, std::string_view name)>;

// All three follow links; every error counts as false.
bool is_dir(std::string_view path);
bool is_file(std::string_view path);
// Something exists at the path (a link counts by its target, so a link whose
// target is missing does not exist).
bool exists(std::string_view path);

// Names of the folder's entries ("." and ".." left out) in the order the
// system returns them. Throws FsError when the folder cannot be opened or the
// listing fails part-way.
std::vector<std::string> list_dir(std::string_view path);

// Top-down walk of the tree below `top`, without recursion. For each folder
// all entries are read first and split into folders (folders and links to
// folders) and files (everything else, links to files, dangling links and
// entries of unknown type included); its files are reported in listing
// order, then its sub-folders are walked in listing order. Links to folders
// are neither entered nor reported. A folder that cannot be opened or whose
// listing fails part-way reports nothing and none of its sub-folders are
// visited; no error is raised. A folder already visited (same device and
// file id, e.g. through a bind mount) is not entered again.
void walk_files(std::string_view top, const FileVisitor& visit);

// Renames `from` to `to`, never replacing an existing target. Returns
// nothing on success, else the system's error text.
std::optional<std::string> rename_noreplace(std::string_view from, std::string_view to);

// The system's error text for a file name it does not accept.
std::string invalid_name_error();

// The process's working folder ("" when it cannot be read).
std::string working_folder();
// The folder holding the program's executable, links resolved.
std::string program_folder();
// The user's temporary folder, without a trailing separator (a drive root
// keeps its own).
std::string temp_folder();

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual bool is_dir(std::string_view path) = 0;
  virtual bool is_file(std::string_view path) = 0;
  virtual bool exists(std::string_view path) = 0;
  virtual std::vector<std::string> list_dir(std::string_view path) = 0;
  virtual void walk_files(std::string_view top, const FileVisitor& visit) = 0;
  virtual std::optional<std::string> rename_noreplace(std::string_view from,
                                                      std::string_view to) = 0;
  virtual std::string invalid_name_error() = 0;
  virtual std::string working_folder() = 0;
};

// The real file system through the free functions above.
class SystemFileSystem : public FileSystem {
 public:
  bool is_dir(std::string_view path) override;
  bool is_file(std::string_view path) override;
  bool exists(std::string_view path) override;
  std::vector<std::string> list_dir(std::string_view path) override;
  void walk_files(std::string_view top, const FileVisitor& visit) override;
  std::optional<std::string> rename_noreplace(std::string_view from,
                                              std::string_view to) override;
  std::string invalid_name_error() override;
  std::string working_folder() override;
};

// The one shared instance.
FileSystem& system_fs();

}  // namespace platform
