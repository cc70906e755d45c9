#pragma once
// Small Windows helpers of the signature check and the hand-off.

#include <string>
#include <string_view>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace platform::win_text {

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// "[WinError N] <the system's message>".
std::string error_text(DWORD code);

}  // namespace platform::win_text
