/*
 * Prepares this process's environment and standard streams, and starts a hidden PowerShell child
 * that outlives it. start_installer_after_exit has handoff build the script from the process id
 * and installer path, then launches it with NUL as its three standard streams. An explicit handle
 * list keeps other inheritable handles out of the child. Failures of the Win32 calls surface as
 * runtime_error with the system's text.
 */
#include "platform/fs.h"
#include "platform/handoff.h"
#include "platform/process.h"
#include "platform/win32/win_text.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

// Owns an inheritable handle to NUL. Copying is barred because two owners would close the same
// handle.
class NullHandle {
 public:
  explicit NullHandle(DWORD access) {
    SECURITY_ATTRIBUTES sa{};
    sa.nLength = sizeof sa;
    // Handles named in PROC_THREAD_ATTRIBUTE_HANDLE_LIST must be inheritable, or CreateProcessW
    // fails.
    sa.bInheritHandle = TRUE;
    h_ = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) throw std::runtime_error(win_text::error_text(GetLastError()));
  }
  ~NullHandle() { CloseHandle(h_); }
  NullHandle(const NullHandle&) = delete;
  NullHandle& operator=(const NullHandle&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// SystemRoot as UTF-8; false when it is not set (set to empty text counts as
// set).
bool system_root(std::string& out) {
  // A return of 0 can mean missing or empty, and success need not reset the last error, so it is
  // cleared first.
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(L"SystemRoot", nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
    out.clear();
    return true;
  }
  std::wstring value(n, L'\0');
  SetLastError(ERROR_SUCCESS);
  DWORD m = GetEnvironmentVariableW(L"SystemRoot", value.data(), n);
  // An empty variable gives n = 1 for the NUL, then m = 0 with no error, and counts as set. m >= n
  // means the value grew between the calls.
  if (m >= n || (m == 0 && GetLastError() != ERROR_SUCCESS)) return false;
  value.resize(m);
  out = win_text::narrow(value);
  return true;
}

}  // namespace

// An empty value removes the variable, as _wputenv_s defines it.
void set_environment(const std::string& name, const std::string& value) {
  // The C runtime's table and the process environment both.
  if (_wputenv_s(win_text::wide(name).c_str(), win_text::wide(value).c_str()) != 0)
    throw std::runtime_error(win_text::error_text(GetLastError()));
}

void open_missing_std_streams() {
  // A GUI program starts without console streams.
  const struct {
    FILE* stream;
    const char* mode;
  } streams[] = {{stdin, "r"}, {stdout, "w"}, {stderr, "w"}};
  for (const auto& s : streams) {
    const int fd = _fileno(s.stream);
    // Streams that already lead somewhere, such as a redirected stdout, are left alone.
    if (fd >= 0 && _get_osfhandle(fd) >= 0) continue;
    (void)std::freopen("NUL", s.mode, s.stream);
  }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(GetCurrentProcessId()); }

std::uint32_t start_installer_after_exit(const std::string& installer_path, std::uint32_t pid_to_wait) {
  std::string root;
  bool has_root = system_root(root);
  std::string powershell = handoff::powershell_path(has_root ? root.c_str() : nullptr,
                                                    [](const std::string& p) { return is_file(p); });
  std::wstring command = win_text::wide(
      handoff::join_command_line(handoff::arguments(powershell, handoff::script(pid_to_wait, installer_path))));
  // The child runs in the temporary folder, so it does not keep this process's working folder in
  // use.
  std::wstring folder = win_text::wide(temp_folder());

  NullHandle in(GENERIC_READ), out(GENERIC_WRITE), err(GENERIC_WRITE);
  // The attribute list stores a pointer to this array, not a copy; the array and the handles must
  // last until the process is created.
  HANDLE inherited[3] = {in.get(), out.get(), err.get()};

  SIZE_T size = 0;
  // This call is expected to fail; it only reports the size needed.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size))
    throw std::runtime_error(win_text::error_text(GetLastError()));
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr)) {
    DWORD e = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    throw std::runtime_error(win_text::error_text(e));
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = in.get();
  si.StartupInfo.hStdOutput = out.get();
  si.StartupInfo.hStdError = err.get();
  si.lpAttributeList = attributes;

  PROCESS_INFORMATION pi{};
  // The command sits in a writable buffer because CreateProcessW may modify it. Inheritance must
  // be TRUE for the handle list to work.
  BOOL ok = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                           &si.StartupInfo, &pi);
  // Saved before the clean-up, which could overwrite it.
  DWORD e = GetLastError();
  DeleteProcThreadAttributeList(attributes);
  if (!ok) throw std::runtime_error(win_text::error_text(e));
  // Closing these handles does not stop the child.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<std::uint32_t>(pi.dwProcessId);
}

}  // namespace platform
