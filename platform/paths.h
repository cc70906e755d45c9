#pragma once
// Path rules as pure text functions. Windows syntax: '\' and '/' both separate
// components and a drive prefix such as "C:" ends one; POSIX: only '/'.
// The program uses `paths::native`, the rule of the system it runs on.

#include <string>
#include <string_view>

namespace paths {

namespace win {
bool is_separator(char c);
// The part after the last separator (and after a drive prefix such as "C:").
std::string_view file_name(std::string_view path);
// The path less its last component ("D:\MV\a.mp4" -> "D:\MV", "C:\a.mp4" -> "C:\").
std::string_view parent(std::string_view path);
// One backslash between the two, unless `dir` is empty, ends with a separator
// or is a bare drive ("C:").
std::string join(std::string_view dir, std::string_view name);
}  // namespace win

namespace posix {
bool is_separator(char c);
std::string_view file_name(std::string_view path);
std::string_view parent(std::string_view path);
std::string join(std::string_view dir, std::string_view name);
}  // namespace posix

#ifdef _WIN32
namespace native = win;
inline constexpr char native_separator = '\\';
#else
namespace native = posix;
inline constexpr char native_separator = '/';
#endif

// A name's last extension: from its last dot to the end, dot included,
// provided some character before that dot is not a dot; otherwise empty.
// ("a.b.mp4" -> ".mp4", ".mp4" -> "", "..mp4" -> "", "Song." -> ".")
std::string_view last_extension(std::string_view name);
// The name less its last extension.
std::string_view stem(std::string_view name);

}  // namespace paths
