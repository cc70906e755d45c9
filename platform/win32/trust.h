#pragma once
// What the system's trust verification says of a file (WinVerifyTrust, no
// user interface, no revocation look-up): ERROR_SUCCESS for a valid and
// trusted signature, else the TRUST_E_* or other error code.

#include <string>

#include <windows.h>

namespace platform::win32 {
LONG trust_status(const std::wstring& file_path);
}  // namespace platform::win32
