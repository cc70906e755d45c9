#pragma once
#include <string>

namespace engine_test {

// Printable ASCII as it is, every other byte as \xNN: one line, any bytes.
inline std::string escaped(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace engine_test
