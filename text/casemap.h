#pragma once
#include <string>
#include <string_view>

namespace text {
// Full Unicode lower-case mapping (special and context-dependent mappings:
// U+0130 -> U+0069 U+0307, final capital sigma -> U+03C2). Bytes that are not
// valid UTF-8 are kept as they are.
std::string lower_full(std::string_view utf8);
}  // namespace text
