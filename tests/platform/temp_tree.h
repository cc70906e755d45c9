/*
 * Makes a uniquely named directory on construction and deletes it recursively on destruction. In
 * between, tests fill and inspect it through paths relative to its root, which path() turns into
 * full ones. Nothing made in the tree outlives the object, and copying is disabled so that two
 * owners cannot delete the same tree.
 */
#pragma once
// A throw-away folder for file-system tests, removed with everything in it.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/fs.h"

class TempTree {
 public:
  TempTree() {
    std::string pattern = platform::temp_folder() + "/sorvella-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempTree() {
    // With an error_code, remove_all reports a failed removal here instead of throwing from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "/" + std::string(rel); }

  // Creates the file (and its folders) with the given content.
  void file(std::string_view rel, std::string_view content = "") const {
    std::filesystem::path p = path(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void dir(std::string_view rel) const { std::filesystem::create_directories(path(rel)); }
  void link(std::string_view target, std::string_view rel) const {
    std::filesystem::create_directories(std::filesystem::path(path(rel)).parent_path());
    // The target is stored as given: a relative one resolves from the link's own folder.
    if (::symlink(std::string(target).c_str(), path(rel).c_str()) != 0)
      throw std::runtime_error("symlink failed");
  }
  void fifo(std::string_view rel) const {
    if (::mkfifo(path(rel).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  std::string read(std::string_view rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool present(std::string_view rel) const {
    struct stat st;
    // lstat does not follow links, so a dangling link counts as present.
    return ::lstat(path(rel).c_str(), &st) == 0;
  }

 private:
  std::string root_;
};
