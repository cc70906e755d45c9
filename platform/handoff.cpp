#include "platform/handoff.h"

#include "platform/paths.h"

namespace platform::handoff {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A drive, a colon and a separator ("C:\"), or a UNC share ("\\server\share").
bool is_absolute_folder(std::string_view path) {
  using paths::win::is_separator;
  if (path.size() >= 3 && is_ascii_letter(path[0]) && path[1] == ':' && is_separator(path[2])) return true;
  if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return false;
  std::size_t server_end = 2;
  while (server_end < path.size() && !is_separator(path[server_end])) ++server_end;
  return server_end > 2 && server_end + 1 < path.size() && !is_separator(path[server_end + 1]);
}

}  // namespace

std::string powershell_path(const char* system_root, const std::function<bool(const std::string&)>& is_file) {
  // A relative or drive-relative folder would be resolved against the current
  // folder.
  std::string path = system_root && is_absolute_folder(system_root) ? system_root : "C:\\Windows";
  for (const char* piece : {"System32", "WindowsPowerShell", "v1.0", "powershell.exe"})
    path = paths::win::join(path, piece);
  return is_file(path) ? path : "powershell.exe";
}

std::string single_quoted_content(std::string_view text) {
  // U+2018 to U+201B are E2 80 98 to E2 80 9B in UTF-8.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
    } else if (text.compare(i, 2, "\xE2\x80") == 0 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      std::string_view mark = text.substr(i, 3);
      out.append(mark).append(mark);
      // Skips two of the mark's three bytes; the loop's own step skips the third.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string script(std::uint32_t pid, std::string_view installer_path) {
  std::string s;
  s += "$pidToWait = " + std::to_string(pid) + "\n";
  s += "$installer = '" + single_quoted_content(installer_path) + "'\n";
  // At most 300 rounds of 200 ms, about 60 seconds; after that the script goes on even if the
  // process still runs.
  s += "for ($i = 0; $i -lt 300; $i++) {\n";
  s += "    if (-not (Get-Process -Id $pidToWait -ErrorAction SilentlyContinue)) { break }\n";
  s += "    Start-Sleep -Milliseconds 200\n";
  s += "}\n";
  s += "if (Test-Path -LiteralPath $installer) {\n";
  s += "    [System.Diagnostics.Process]::Start($installer) | Out-Null\n";
  s += "}\n";
  return s;
}

std::vector<std::string> arguments(const std::string& powershell, const std::string& script_text) {
  return {powershell, "-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command", script_text};
}

std::string join_command_line(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) {
    if (!line.empty()) line += ' ';
    // Without quotes an empty argument would vanish from the line.
    bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
    if (quote) line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
      } else if (c == '"') {
        // Backslashes are special only before a quote mark: one backslash and a quote become three
        // backslashes and the quote.
        line.append(backslashes * 2 + 1, '\\');
        line += '"';
        backslashes = 0;
      } else {
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
      }
    }
    // A closing quote follows a quoted argument, so its trailing backslashes are doubled to keep
    // them from escaping it.
    line.append(quote ? backslashes * 2 : backslashes, '\\');
    if (quote) line += '"';
  }
  return line;
}

}  // namespace platform::handoff
