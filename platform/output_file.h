#pragma once
// A file written from its start, block by block (the downloaded installer),
// and its removal. Error texts are the C runtime's: "[Errno N] text".

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // closes; an error is dropped
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file, or empties it when it exists. On POSIX a symbolic link
  // at the path is not followed: the open fails. Returns the error text,
  // followed by ": '<path>'".
  std::optional<std::string> open(std::string_view path);
  // Writes all of `bytes` through to the system; returns the error text.
  std::optional<std::string> write(std::string_view bytes);
  // Returns the error text; closing a file that is not open does nothing.
  std::optional<std::string> close();

 private:
  // Opens the path (no NUL in it); returns 0 or the errno value.
  int open_native(const std::string& path);
  // "[Errno N] text".
  static std::string error_text(int err);

#ifdef _WIN32
  void* file_ = nullptr;  // the C runtime's FILE
#else
  int fd_ = -1;
#endif
};

// Removes the file at `path` (a link itself, not its target), never a
// folder; every error is ignored.
void remove_file(std::string_view path) noexcept;

}  // namespace platform
