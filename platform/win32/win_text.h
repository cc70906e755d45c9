#pragma once
// UTF-8 (WTF-8) <-> UTF-16 and the system's error texts, for the Windows half.

#include <string>
#include <string_view>

#include <windows.h>

namespace platform::win_text {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// The system's message for an error code.
std::string error_text(DWORD code);

}  // namespace platform::win_text
