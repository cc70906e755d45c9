/*
 * Lets the Windows tests work in UTF-8 while every system call takes wide strings: w() and u8()
 * convert at the border. A Tree makes its own root under the temporary folder, fills it through
 * dir() and file(), and looks at the outcome through read() and attributes(). The free helpers
 * report what the system itself says about entries, identities and errors. EnvGuard changes the
 * environment of the whole process, so guards on one variable must end in the reverse order of
 * their making, as nested scopes do.
 */
#pragma once
// A throw-away folder for the Windows tests, made and read with the Win32
// calls themselves (not through the code under test) and removed with
// everything in it.

#include <windows.h>

#include <atomic>
#include <optional>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace wintest {

inline std::wstring w(std::string_view utf8) {
  // The conversion call rejects a length of zero, so empty text is answered here.
  if (utf8.empty()) return {};
  // The first call only measures, the second fills. Lengths are passed explicitly, so no
  // terminator is counted and embedded NULs survive.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

inline std::string u8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Measured and then filled, as in w().
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// FormatMessageW's text for the code, less the line end.
inline std::string system_text(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of the
  // pointer's address; LocalFree must release it. IGNORE_INSERTS leaves marks such as %1 alone, as
  // no arguments are given.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0) throw std::runtime_error("no text for error " + std::to_string(code));
  std::wstring text(buffer, n);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return u8(text);
}

// Entry names in FindFirstFileW order, "." and ".." left out.
inline std::vector<std::string> find_order(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((w(folder) + L"\\*").c_str(), &data);
  // A folder that cannot be searched looks the same as an empty one.
  if (h == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileW has already delivered the first entry, so the body runs before the next one is
  // asked for.
  do {
    std::wstring n = data.cFileName;
    if (n != L"." && n != L"..") names.push_back(u8(n));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return names;
}

// Volume serial number and file index: one object however it is named.
inline std::pair<DWORD, ULONGLONG> identity(const std::string& path) {
  // BACKUP_SEMANTICS is what allows a folder to be opened. Sharing everything keeps the call from
  // disturbing other users of the file.
  HANDLE h = CreateFileW(w(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // {0, 0} stands for failure, so two equal results prove one object only when they differ from
  // it.
  if (h == INVALID_HANDLE_VALUE) return {0, 0};
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return {0, 0};
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 2 give 0x100000002.
  return {info.dwVolumeSerialNumber, (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// The report of win32_probe: NUL-separated fields.
inline std::vector<std::string> probe_fields(const std::string& data) {
  // Each field ends with a NUL: "a\0\0b\0" gives "a", "" and "b". Text after the last NUL is not
  // reported.
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
    out.push_back(data.substr(start, end - start));
  return out;
}

inline bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function and Windows' own does not.
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Sets (or, for nullopt, removes) an environment variable for one test, then
// puts the old value back.
class EnvGuard {
 public:
  EnvGuard(const wchar_t* name, const std::optional<std::wstring>& value) : name_(name) {
    wchar_t old[32768];
    DWORD n = GetEnvironmentVariableW(name, old, 32768);
    // When the variable was not set, old_ stays empty and the destructor removes the variable
    // again.
    if (n > 0 && n < 32768) old_ = std::wstring(old, n);
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ~EnvGuard() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  // A copy would restore the old value a second time, possibly over a later change.
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the guard; a string literal does.
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// Owns one folder from constructor to destructor. Process id and serial number keep trees apart,
// both between test processes and within one, as in "sorvella-test-4120-0".
class Tree {
 public:
  Tree() {
    static std::atomic<unsigned> serial{0};
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    // A result above MAX_PATH is the size that would have been needed, not a path.
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
    std::wstring root = std::wstring(temp, n) + L"sorvella-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(serial++);
    // Fails when the folder already exists, so a tree never starts with leftovers.
    if (!CreateDirectoryW(root.c_str(), nullptr)) throw std::runtime_error("CreateDirectoryW failed");
    root_ = u8(root);
  }
  ~Tree() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(w(root_)), ec);
  }
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(std::string_view rel) const { return root_ + "\\" + std::string(rel); }

  // Makes the folder and the folders above it.
  void dir(std::string_view rel) const {
    std::string p = path(rel);
    // Starts behind the root's separator, as the root exists. For "a\b" it makes "a", then "a\b";
    // the end test comes first, so p[i] is not read past the text.
    for (std::size_t i = root_.size() + 1; i <= p.size(); ++i)
      if (i == p.size() || p[i] == '\\') {
        std::wstring part = w(p.substr(0, i));
        if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
          throw std::runtime_error("CreateDirectoryW failed: " + p);
      }
  }
  // Makes the file (and its folders) holding the content.
  void file(std::string_view rel, std::string_view content = "") const {
    std::size_t slash = rel.rfind('\\');
    if (slash != std::string_view::npos) dir(rel.substr(0, slash));
    // CREATE_NEW refuses an existing file, so a test cannot silently overwrite its own setup.
    HANDLE h = CreateFileW(w(path(rel)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFileW failed: " + path(rel));
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);
  }
  // The file's content; "<none>" when it cannot be opened as a file.
  std::string read(std::string_view rel) const {
    HANDLE h = CreateFileW(w(path(rel)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<none>";
    std::string out;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) out.append(buffer, got);
    CloseHandle(h);
    return out;
  }
  // Attributes of what is at the path, or INVALID_FILE_ATTRIBUTES.
  DWORD attributes(std::string_view rel) const { return GetFileAttributesW(w(path(rel)).c_str()); }
  bool is_folder(std::string_view rel) const {
    DWORD a = attributes(rel);
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so it must be ruled out
    // first.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }

 private:
  std::string root_;
};

}  // namespace wintest
