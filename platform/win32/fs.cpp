/*
 * Answers questions about paths, and lists, walks and renames files, through the wide Win32 calls.
 * Path arguments go through wide_path on the way in, and names come back through narrow. is_dir,
 * is_file and exists rest on target_attributes, while list_dir and the folder walk share find_all.
 * A path that cannot be queried reads as absent, a failed listing throws FsError, and a failed
 * rename hands back the error text.
 */
#include "platform/fs.h"

#include <windows.h>

#include <memory>

#include "platform/fs_walk.h"
#include "platform/paths.h"
#include "platform/win32/win_text.h"
#include "platform/wtf8.h"

namespace platform {

namespace {

using win_text::error_text;
using win_text::narrow;
using win_text::wide;

// The wide path; nothing when it holds a NUL, which no file name can contain.
std::optional<std::wstring> wide_path(std::string_view path) {
  // Win32 reads c_str() up to the first NUL, so "a.txt\0b" would otherwise act on "a.txt".
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  return wide(path);
}

struct HandleCloser {
  void operator()(HANDLE h) const { CloseHandle(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// Opens the object at the path, following links, for reading its attributes.
Handle open_for_attributes(const std::wstring& path) {
  // Backup semantics are what let CreateFileW open a folder. Asking for attributes alone, with
  // every share mode, keeps the open from clashing with programs that already use the file.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // CreateFileW fails with INVALID_HANDLE_VALUE, which is not null; unique_ptr would take it for
  // an owned handle and `if (h)` would pass.
  if (h == INVALID_HANDLE_VALUE) return Handle();
  return Handle(h);
}

// Attributes of the path's final target; nothing when there is none.
std::optional<DWORD> target_attributes(std::string_view path) {
  auto w = wide_path(path);
  if (!w || w->empty()) return std::nullopt;
  DWORD attrs = GetFileAttributesW(w->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  // GetFileAttributesW describes a link itself, so only reparse points pay for opening the target.
  // A dangling link gets this far but fails to open, and so counts as absent.
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return attrs;
  Handle h = open_for_attributes(*w);
  BY_HANDLE_FILE_INFORMATION info;
  if (!h || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return info.dwFileAttributes;
}

// Search handles must be released with FindClose; CloseHandle is wrong for them, hence a second
// deleter type.
struct FindCloser {
  void operator()(HANDLE h) const { FindClose(h); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// The tests stop at the first mismatch, so name[2] is read only after two dots. ".git" and "..."
// are ordinary names and pass through.
bool is_dot_or_dotdot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Reads every entry of a folder; returns the error code, 0 when complete.
template <typename OnEntry>
DWORD find_all(std::string_view path, OnEntry on_entry) {
  auto w = wide_path(path);
  if (!w || w->empty()) return ERROR_INVALID_NAME;
  std::wstring pattern = wide(paths::win::join(path, "*"));
  WIN32_FIND_DATAW data;
  // The basic info level leaves out the short 8.3 names, and the large fetch asks for bigger
  // batches per call.
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    // A drive root has no "." entry: an empty root matches nothing.
    return err == ERROR_FILE_NOT_FOUND ? 0 : err;
  }
  FindHandle find(h);
  // FindFirstFileExW has already filled data with the first match, so the entry is handled before
  // the next one is fetched.
  do {
    if (!is_dot_or_dotdot(data.cFileName)) on_entry(data);
  } while (FindNextFileW(h, &data));
  // FindNextFileW returns false both at the end and on failure; only the error code tells them
  // apart. On failure on_entry has already seen part of the folder, so callers must drop what they
  // gathered.
  DWORD err = GetLastError();
  return err == ERROR_NO_MORE_FILES ? 0 : err;
}

// Gives walk_tree one folder at a time: an identity made of volume serial and file index, then the
// entries. Two paths to the same folder yield the same identity, which is what lets a visited set
// recognise it.
class WinFolderReader : public walk::FolderReader {
 public:
  std::optional<walk::Folder> read(const std::string& path, bool) override {
    auto w = wide_path(path);
    if (!w || w->empty()) return std::nullopt;
    Handle h = open_for_attributes(*w);
    BY_HANDLE_FILE_INFORMATION info;
    if (!h || !GetFileInformationByHandle(h.get(), &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      return std::nullopt;
    // The handle was needed for the identity alone; it is closed before the listing starts.
    h.reset();
    // The high half is widened before the shift, since shifting a 32-bit DWORD by 32 is undefined.
    // High 1 and low 2 give 0x100000002.
    walk::Folder folder{
        {info.dwVolumeSerialNumber,
         (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow},
        {}};
    DWORD err = find_all(path, [&](const WIN32_FIND_DATAW& data) {
      std::string name = narrow(data.cFileName);
      walk::EntryKind kind = walk::EntryKind::file;
      // The entry's attributes describe the link, so is_dir is asked about its target. Links to
      // files and dangling links stay EntryKind::file. dwReserved0 holds the reparse tag only when
      // this attribute is set.
      if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Junctions and other folder reparse points are entered (the visited
        // set stops loops); symbolic links to folders are not.
        if (is_dir(paths::win::join(path, name)))
          kind = data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ? walk::EntryKind::folder_link
                                                            : walk::EntryKind::folder;
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        kind = walk::EntryKind::folder;
      }
      folder.entries.push_back({std::move(name), kind});
    });
    // A listing that breaks off midway yields nothing rather than a folder with entries missing.
    if (err != 0) return std::nullopt;
    return folder;
  }
};

// The UNC form is tested first because it also begins with the shorter prefix. Dropping 8
// characters turns "\\?\UNC\server\share" into "\\server\share"; dropping 4 would leave
// "UNC\server\share".
std::string without_final_prefix(std::wstring path) {
  // GetFinalPathNameByHandleW answers "\\?\C:\..." or "\\?\UNC\server\...".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return narrow(L"\\\\" + path.substr(8));
  if (path.rfind(L"\\\\?\\", 0) == 0) return narrow(path.substr(4));
  return narrow(path);
}

}  // namespace

bool is_dir(std::string_view path) {
  auto attrs = target_attributes(path);
  return attrs && (*attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Whatever exists and is not a folder counts as a file. For a missing path both this and is_dir
// are false, so one is not the negation of the other.
bool is_file(std::string_view path) {
  auto attrs = target_attributes(path);
  return attrs && !(*attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool exists(std::string_view path) { return target_attributes(path).has_value(); }

// Names come in the order the system gives them, unsorted, folders and hidden entries included.
std::vector<std::string> list_dir(std::string_view path) {
  std::vector<std::string> names;
  DWORD err = find_all(path, [&](const WIN32_FIND_DATAW& data) {
    names.push_back(narrow(data.cFileName));
  });
  if (err != 0) throw FsError(error_text(err));
  return names;
}

void walk_files(std::string_view top, const FileVisitor& visit) {
  WinFolderReader reader;
  walk::walk_tree(reader, top, visit);
}

// An empty result means success; text means failure. Because copying is not allowed in the flags,
// a move to another volume fails too.
std::optional<std::string> rename_noreplace(std::string_view from, std::string_view to) {
  auto f = wide_path(from);
  auto t = wide_path(to);
  if (!f || !t) return error_text(ERROR_INVALID_NAME);
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
  if (MoveFileExW(f->c_str(), t->c_str(), 0)) return std::nullopt;
  return error_text(GetLastError());
}

std::string invalid_name_error() { return error_text(ERROR_INVALID_NAME); }

std::string working_folder() {
  // With no buffer the call returns the size including the final NUL; with one, the length without
  // it. "C:\a" gives 5, then 4.
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  DWORD n = GetCurrentDirectoryW(size, buffer.data());
  // n >= size means that the working folder changed to a longer one between the two calls; the
  // answer is then empty.
  if (n == 0 || n >= size) return {};
  buffer.resize(n);
  return narrow(buffer);
}

std::string program_folder() {
  std::wstring module(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    if (n == 0) throw std::runtime_error("program folder: " + error_text(GetLastError()));
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // whole. Otherwise the buffer doubles, 260 to 520 and so on.
    if (n < module.size()) {
      module.resize(n);
      break;
    }
    module.resize(module.size() * 2);
  }
  std::string exe = narrow(module);
  // The final path, links resolved; the module's own path when that fails.
  Handle h = open_for_attributes(module);
  if (h) {
    DWORD size = GetFinalPathNameByHandleW(h.get(), nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size != 0) {
      std::wstring final_path(size, L'\0');
      DWORD n = GetFinalPathNameByHandleW(h.get(), final_path.data(), size,
                                          FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n != 0 && n < size) {
        final_path.resize(n);
        exe = without_final_prefix(final_path);
      }
    }
  }
  return std::string(paths::win::parent(exe));
}

// Throws where working_folder would return empty text, so a caller never gets an empty folder
// name.
std::string temp_folder() {
  DWORD size = GetTempPathW(0, nullptr);
  if (size == 0) throw std::runtime_error("temporary folder: " + error_text(GetLastError()));
  std::wstring buffer(size, L'\0');
  DWORD n = GetTempPathW(size, buffer.data());
  if (n == 0 || n >= size) throw std::runtime_error("temporary folder: " + error_text(GetLastError()));
  buffer.resize(n);
  // Drop the trailing separator unless the folder is a drive root ("C:\").
  while (buffer.size() > 3 && (buffer.back() == L'\\' || buffer.back() == L'/')) buffer.pop_back();
  return narrow(buffer);
}

}  // namespace platform
