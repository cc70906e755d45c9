#include "platform/paths.h"

#include "text/utf8.h"

namespace paths {

namespace win {

bool is_separator(char c) { return c == '\\' || c == '/'; }

namespace {

// Length of a drive prefix: one character and a colon ("C:").
std::size_t drive_length(std::string_view path) {
  if (path.empty()) return 0;
  std::size_t first = text::utf8::decode(path, 0).len;
  return path.size() > first && path[first] == ':' ? first + 1 : 0;
}

// Length of the part that parent() never removes: a drive with the
// separators after it, a UNC share ("\\server\share") with the separator
// after it, or the leading separators of a rooted path.
std::size_t root_length(std::string_view path) {
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t server_end = 2;
    while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
    if (server_end > 2 && server_end < path.size()) {
      std::size_t share_end = server_end + 1;
      while (share_end < path.size() && !is_separator(path[share_end])) ++share_end;
      if (share_end > server_end + 1) return share_end < path.size() ? share_end + 1 : share_end;
    }
  }
  std::size_t n = drive_length(path);
  while (n < path.size() && is_separator(path[n])) ++n;
  return n;
}

}  // namespace

std::string_view file_name(std::string_view path) {
  std::size_t start = drive_length(path);
  for (std::size_t i = path.size(); i > start; --i)
    if (is_separator(path[i - 1])) return path.substr(i);
  return path.substr(start);
}

std::string_view parent(std::string_view path) {
  std::size_t root = root_length(path);
  std::size_t i = path.size();
  while (i > root && !is_separator(path[i - 1])) --i;
  while (i > root && is_separator(path[i - 1])) --i;
  return path.substr(0, i);
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  bool bare_drive = !dir.empty() && drive_length(dir) == dir.size();
  if (!dir.empty() && !is_separator(dir.back()) && !bare_drive) out += '\\';
  out += name;
  return out;
}

}  // namespace win

namespace posix {

bool is_separator(char c) { return c == '/'; }

std::string_view file_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view parent(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return path.substr(0, 0);
  std::string_view head = path.substr(0, slash + 1);
  std::size_t end = head.find_last_not_of('/');
  // A head of slashes only is the root and stays as it is.
  return end == std::string_view::npos ? head : head.substr(0, end + 1);
}

std::string join(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!dir.empty() && dir.back() != '/') out += '/';
  out += name;
  return out;
}

}  // namespace posix

std::string_view last_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  if (name.find_first_not_of('.') >= dot) return {};  // only dots before it
  return name.substr(dot);
}

std::string_view stem(std::string_view name) {
  return name.substr(0, name.size() - last_extension(name).size());
}

}  // namespace paths
