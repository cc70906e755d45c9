#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>

#include "platform/wtf8.h"

namespace platform {
namespace {

std::FILE* as_file(void* f) { return static_cast<std::FILE*>(f); }

}  // namespace

int OutputFile::open_native(const std::string& path) {
  const std::u16string w = wtf8::to_utf16(path);
  std::FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(w.c_str()), L"wb");
  if (!f) return errno;
  file_ = f;
  return 0;
}

std::optional<std::string> OutputFile::write(std::string_view bytes) {
  if (!file_) return error_text(EBADF);
  if (std::fwrite(bytes.data(), 1, bytes.size(), as_file(file_)) != bytes.size() || std::fflush(as_file(file_)) != 0)
    return error_text(errno);
  return std::nullopt;
}

std::optional<std::string> OutputFile::close() {
  if (!file_) return std::nullopt;
  std::FILE* f = as_file(file_);
  file_ = nullptr;
  if (std::fclose(f) != 0) return error_text(errno);
  return std::nullopt;
}

void remove_file(std::string_view path) noexcept {
  try {
    if (path.find('\0') != std::string_view::npos) return;
    const std::u16string w = wtf8::to_utf16(path);
    (void)_wremove(reinterpret_cast<const wchar_t*>(w.c_str()));
  } catch (...) {
  }
}

}  // namespace platform
