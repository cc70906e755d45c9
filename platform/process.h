#pragma once
// This process's environment and standard streams, and the hand-off to a
// downloaded installer: a detached, hidden process that waits until a given
// process has ended (at most 300 checks, 200 ms apart) and then starts the
// installer if a file still exists at exactly that path.
// Windows: Windows PowerShell running the script of handoff.h; POSIX: a
// /bin/sh waiter that opens the installer with xdg-open (found on PATH).
// Either runs in the temporary folder with its standard streams on the null
// device and inherits nothing else; it is not waited for and outlives the
// program.

#include <cstdint>
#include <string>

namespace platform {

// Sets an environment variable of this process (UTF-8 name and value).
void set_environment(const std::string& name, const std::string& value);

// A desktop start may come without standard streams: each missing one is
// opened on the null device, so that writes to it go nowhere.
void open_missing_std_streams();

std::uint32_t current_process_id();

// Returns the id of the started process; throws std::runtime_error with the
// system's text when it cannot be started.
std::uint32_t start_installer_after_exit(const std::string& installer_path, std::uint32_t pid_to_wait);

}  // namespace platform
