#pragma once
// Hands a URL to the desktop's default handler (Windows: the shell's default
// action; POSIX: xdg-open). Returns at once; every failure is ignored.

#include <string>

namespace platform {

void open_url(const std::string& url) noexcept;

}  // namespace platform
