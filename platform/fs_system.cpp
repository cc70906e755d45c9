/*
 * Passes FileSystem calls on to the free functions of the same names, so code written against the
 * interface reaches the real file system.
 */
#include "platform/fs.h"

namespace platform {

// The platform:: qualifier matters: unqualified, the name would find this member and recurse
// without end.
bool SystemFileSystem::is_dir(std::string_view path) { return platform::is_dir(path); }
bool SystemFileSystem::is_file(std::string_view path) { return platform::is_file(path); }
bool SystemFileSystem::exists(std::string_view path) { return platform::exists(path); }

std::vector<std::string> SystemFileSystem::list_dir(std::string_view path) {
  return platform::list_dir(path);
}

void SystemFileSystem::walk_files(std::string_view top, const FileVisitor& visit) {
  platform::walk_files(top, visit);
}

std::optional<std::string> SystemFileSystem::rename_noreplace(std::string_view from,
                                                              std::string_view to) {
  return platform::rename_noreplace(from, to);
}

std::string SystemFileSystem::invalid_name_error() { return platform::invalid_name_error(); }
std::string SystemFileSystem::working_folder() { return platform::working_folder(); }

FileSystem& system_fs() {
  // Built on the first call; callers share it by reference and must not delete it.
  static SystemFileSystem fs;
  return fs;
}

}  // namespace platform
