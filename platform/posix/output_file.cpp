#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OutputFile::open_native(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  fd_ = fd;
  return 0;
}

std::optional<std::string> OutputFile::write(std::string_view bytes) {
  if (fd_ < 0) return error_text(EBADF);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return error_text(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

std::optional<std::string> OutputFile::close() {
  if (fd_ < 0) return std::nullopt;
  const int fd = fd_;
  fd_ = -1;
  // Linux closes the descriptor even when close reports EINTR.
  if (::close(fd) != 0 && errno != EINTR) return error_text(errno);
  return std::nullopt;
}

void remove_file(std::string_view path) noexcept {
  try {
    const std::string p(path);
    if (p.find('\0') == std::string::npos) (void)::unlink(p.c_str());
  } catch (...) {
  }
}

}  // namespace platform
