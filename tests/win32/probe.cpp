// Stands in for PowerShell in the hand-off test: writes what it was started
// with to the file named by SORVELLA_PROBE_OUT, as NUL-separated fields:
// process id, working folder, the file types of the three standard handles,
// whether the handle in SORVELLA_PROBE_HANDLE reached it, then its arguments.

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win_tree.h"

namespace {

using wintest::u8;

std::wstring env(const wchar_t* name) {
  wchar_t buffer[32768];
  DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
  return n > 0 && n < 32768 ? std::wstring(buffer, n) : std::wstring();
}

// True when the handle value names the test's marker file in this process.
bool holds_marker(const std::wstring& value) {
  if (value.empty()) return false;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(value)));
  wchar_t name[32768];
  DWORD n = GetFinalPathNameByHandleW(h, name, 32768, FILE_NAME_NORMALIZED);
  const std::wstring marker = L"sorvella-marker.txt";
  return n >= marker.size() && n < 32768 && std::wstring(name + n - marker.size(), marker.size()) == marker;
}

}  // namespace

int main() {
  std::wstring out_path = env(L"SORVELLA_PROBE_OUT");
  if (out_path.empty()) return 2;

  std::vector<std::string> fields;
  fields.push_back(std::to_string(GetCurrentProcessId()));
  wchar_t cwd[32768];
  DWORD n = GetCurrentDirectoryW(32768, cwd);
  fields.push_back(u8(std::wstring(cwd, n)));
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
    fields.push_back(std::to_string(GetFileType(GetStdHandle(which))));
  fields.push_back(holds_marker(env(L"SORVELLA_PROBE_HANDLE")) ? "inherited" : "not inherited");
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  for (int i = 0; i < argc; ++i) fields.push_back(u8(argv[i]));
  LocalFree(argv);

  std::string data;
  for (const std::string& f : fields) data.append(f).push_back('\0');
  // Written beside, then moved in: the test sees all of it or nothing.
  std::wstring partial = out_path + L".part";
  HANDLE h = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(h);
  if (!ok || written != data.size()) return 4;
  return MoveFileExW(partial.c_str(), out_path.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
