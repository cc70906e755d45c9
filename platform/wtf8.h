#pragma once
// UTF-8 <-> UTF-16 for Windows file names. Windows names are sequences of
// 16-bit units that need not be valid UTF-16; an unpaired surrogate travels as
// its generalised three-byte UTF-8 form (WTF-8), so every name read from the
// system converts back to the same units. Bytes that are not UTF-8 become
// U+FFFD.

#include <string>
#include <string_view>

namespace platform::wtf8 {

std::u16string to_utf16(std::string_view text);
std::string from_utf16(std::u16string_view units);

}  // namespace platform::wtf8
