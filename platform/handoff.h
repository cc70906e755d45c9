#pragma once
// The Windows hand-off as text: where PowerShell is, the script it runs and
// the command line that starts it. Pure, so both systems build and test it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::handoff {

// `system_root` joined with System32\WindowsPowerShell\v1.0\powershell.exe;
// "C:\Windows" in its place when it is nullptr (SystemRoot not set) or names
// no absolute folder (a drive, a colon and a separator, or a UNC share). The
// bare name "powershell.exe" when `is_file` says no regular file is there.
std::string powershell_path(const char* system_root, const std::function<bool(const std::string&)>& is_file);

// The text for inside a PowerShell single-quoted string: every quote mark
// that can end one (' and U+2018, U+2019, U+201A, U+201B) doubled.
std::string single_quoted_content(std::string_view text);

// The nine-line script: wait for `pid`, then start `installer_path`.
std::string script(std::uint32_t pid, std::string_view installer_path);

// The arguments: PowerShell, -NoProfile -NonInteractive -WindowStyle Hidden
// -Command and the script.
std::vector<std::string> arguments(const std::string& powershell, const std::string& script_text);

// One command line by the Microsoft C runtime convention.
std::string join_command_line(const std::vector<std::string>& args);

}  // namespace platform::handoff
