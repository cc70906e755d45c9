#include "platform/open_url.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "platform/wtf8.h"

namespace platform {

void open_url(const std::string& url) noexcept {
  try {
    const std::u16string wide = wtf8::to_utf16(url);
    // Default action: no verb, no arguments, no working folder.
    ShellExecuteW(nullptr, nullptr, reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                  nullptr, SW_SHOWNORMAL);
  } catch (...) {
  }
}

}  // namespace platform
