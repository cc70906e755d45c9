/*
 * Converts between the program's UTF-8 and Windows' wide text by way of wtf8, and turns error
 * codes into one-line messages.
 */
#include "platform/win32/win_text.h"

#include "platform/wtf8.h"

namespace platform::win_text {

std::wstring wide(std::string_view text) {
  std::u16string units = wtf8::to_utf16(text);
  // wchar_t is 16 bits on Windows, so units copy one to one, lone surrogates included.
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) { return wtf8::from_utf16(std::u16string(text.begin(), text.end())); }

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system writes a pointer into buffer, hence the cast and the
  // LocalFree.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || !buffer) return "Windows error " + std::to_string(code);
  std::wstring message(buffer, n);
  LocalFree(buffer);
  // System messages usually end in a line break.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
    message.pop_back();
  return narrow(message);
}

}  // namespace platform::win_text
