#include "platform/output_file.h"

#include <cerrno>
#include <cstring>

namespace platform {

OutputFile::~OutputFile() { (void)close(); }

std::optional<std::string> OutputFile::open(std::string_view path) {
  (void)close();
  const std::string p(path);
  const int err = p.find('\0') != std::string::npos ? EINVAL : open_native(p);
  if (err) return error_text(err) + ": '" + p + "'";
  return std::nullopt;
}

std::string OutputFile::error_text(int err) { return "[Errno " + std::to_string(err) + "] " + std::strerror(err); }

}  // namespace platform
