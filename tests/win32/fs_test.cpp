// The Win32 file-system layer against real folders: wide names, listing
// order and errors, no-replace renames, the walk and the special folders.

#include "platform/fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "platform/paths.h"
#include "win_tree.h"

using namespace std::string_literals;
using wintest::system_text;
using wintest::EnvGuard;
using wintest::Tree;
using wintest::w;

namespace {

// What FindFirstFileW reports for the folder's pattern: 0 when it opens.
DWORD find_error(const std::string& folder) {
  WIN32_FIND_DATAW data;
  // The pattern is the folder plus "\*", so a path that names a file fails here as well, and the
  // listing test can ask for the expected code of f.txt just as for a missing folder.
  HANDLE h = FindFirstFileW((w(folder) + L"\\*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  FindClose(h);
  return 0;
}

// Each test gets a new fixture object and so a fresh tree with the same five top-level entries.
// The listing test spells out all five, so an entry added in SetUp must be added there too.
class WinFs : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("f.txt", "file");
    t.dir("d");
    t.file("d\\inner.mp4", "inner");
    t.file("春风 – é.mp4", "cjk");
    // The first character is U+1F3B5, which UTF-16 stores as the pair D83C DFB5, so this name
    // covers conversions that must handle surrogate pairs.
    t.file("\xF0\x9F\x8E\xB5 song.mkv");  // outside the BMP
    t.dir("音乐");
  }
  Tree t;
};

TEST_F(WinFs, TypeTestsTreatErrorsAsFalse) {
  struct Case {
    std::string path;
    bool dir, file, exists;
  };
  // Taking three characters relies on the tree lying on a drive with a letter. The backslash must
  // stay, since "C:" alone means the current folder of that drive.
  const std::string drive_root = t.root().substr(0, 3);  // "C:\"
  const Case cases[] = {
      {t.path("f.txt"), false, true, true},
      {t.path("d"), true, false, true},
      {t.path("d\\"), true, false, true},
      {t.root() + "/d/inner.mp4", false, true, true},
      {t.path("春风 – é.mp4"), false, true, true},
      {t.path("\xF0\x9F\x8E\xB5 song.mkv"), false, true, true},
      {t.path("音乐"), true, false, true},
      {t.path("F.TXT"), false, true, true},  // names compare without case
      {drive_root, true, false, true},
      {t.path("missing"), false, false, false},
      {t.path("missing\\f.txt"), false, false, false},
      {"", false, false, false},
      {t.path("f.txt") + "\0x"s, false, false, false},  // a NUL cuts no name short
      {t.path("\xFF.txt"), false, false, false},       // not UTF-8: U+FFFD, no such file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::is_dir(c.path), c.dir) << c.path;
    EXPECT_EQ(platform::is_file(c.path), c.file) << c.path;
    EXPECT_EQ(platform::exists(c.path), c.exists) << c.path;
  }
}

TEST_F(WinFs, ListingKeepsTheSystemsOrderAndEveryName) {
  std::vector<std::string> names = platform::list_dir(t.root());
  EXPECT_EQ(names, wintest::find_order(t.root()));
  // The order belongs to the file system, so the check against fixed names sorts both sides. It is
  // needed besides the one above, which would still pass if both listings left out the same name.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  // The escapes are the UTF-8 bytes of the names that SetUp writes as plain literals, so a source
  // file compiled in another encoding fails here.
  std::vector<std::string> expected = {"d", "f.txt", "\xE6\x98\xA5\xE9\xA3\x8E \xE2\x80\x93 \xC3\xA9.mp4",
                                       "\xE9\x9F\xB3\xE4\xB9\x90", "\xF0\x9F\x8E\xB5 song.mkv"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);

  // Separators at the end or the other way round name the same folder.
  EXPECT_EQ(platform::list_dir(t.root() + "\\"), names);
  EXPECT_EQ(platform::list_dir(t.root() + "/d/"), std::vector<std::string>{"inner.mp4"});
  EXPECT_EQ(platform::list_dir(t.path("音乐")), std::vector<std::string>{});
}

TEST_F(WinFs, ListingTheSystemDriveRootWorks) {
  wchar_t windows[MAX_PATH];
  UINT n = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  // The count is 0 on failure and leaves out the NUL on success. More than three characters means
  // a folder below the drive root, so the root and a name to look for can both be cut from it.
  ASSERT_GT(n, 3u);
  std::string folder = wintest::u8(std::wstring(windows, n));  // "C:\windows"
  std::string root = folder.substr(0, 3);
  std::vector<std::string> names = platform::list_dir(root);
  std::string windows_name(paths::win::file_name(folder));
  // The listing gives the name as stored on disk, perhaps "Windows", while the system call may
  // answer "C:\windows", so the comparison ignores letter case.
  EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return CompareStringOrdinal(w(name).c_str(), -1, w(windows_name).c_str(), -1, TRUE) == CSTR_EQUAL;
  })) << root;
}

TEST_F(WinFs, ListingErrorsCarryTheSystemsText) {
  for (const std::string& path : {t.path("missing"), t.path("missing\\deeper"), t.path("f.txt")}) {
    // The expected code comes from the system itself, because a missing folder, a missing parent
    // and a file need not fail with the same one.
    DWORD code = find_error(path);
    ASSERT_NE(code, 0u) << path;
    try {
      platform::list_dir(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::FsError& e) {
      EXPECT_EQ(e.what(), system_text(code)) << path;
    }
  }
  // find_error cannot supply the code here: an empty path would give the pattern "\*", the root of
  // the current drive, and a NUL would end the pattern before its "\*". The s suffix keeps that
  // NUL in the string.
  for (const std::string& path : {""s, t.root() + "\0"s}) {
    try {
      platform::list_dir(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const platform::FsError& e) {
      EXPECT_EQ(e.what(), system_text(ERROR_INVALID_NAME));
    }
  }
}

TEST(WinRename, InvalidNameErrorIsTheSystemsText) {
  EXPECT_EQ(platform::invalid_name_error(), system_text(ERROR_INVALID_NAME));
}

// One rename in a fresh tree holding the files a.txt, b.txt and dir\x.mp4
// and the empty folder "empty". `after` lists what must then hold the given
// content ("<none>": no file; "<folder>": a folder).
struct RenameCase {
  const char* what;
  // Both are relative to the tree's root; the test makes full paths of them.
  std::string from, to;
  bool succeeds;
  DWORD code;  // the failure's error code; 0: whatever MoveFileExW says
  std::vector<std::pair<std::string, std::string>> after;
};

TEST(WinRename, NeverReplacesAndReportsTheSystemsText) {
  const RenameCase cases[] = {
      {"file to a new name", "a.txt", "c.txt", true, 0, {{"c.txt", "A"}, {"a.txt", "<none>"}}},
      {"file to a Chinese name in a folder", "a.txt", "dir\\春风.mp4", true, 0,
       {{"dir\\春风.mp4", "A"}, {"a.txt", "<none>"}}},
      {"folder to a new name", "dir", "moved", true, 0, {{"moved\\x.mp4", "X"}, {"dir", "<none>"}}},
      {"Chinese name back to plain", "dir\\x.mp4", "dir\\音乐.mp4", true, 0,
       {{"dir\\音乐.mp4", "X"}, {"dir\\x.mp4", "<none>"}}},
      {"file over a file", "a.txt", "b.txt", false, ERROR_ALREADY_EXISTS, {{"a.txt", "A"}, {"b.txt", "B"}}},
      {"file over a file named in other case", "a.txt", "B.TXT", false, ERROR_ALREADY_EXISTS,
       {{"a.txt", "A"}, {"b.txt", "B"}}},
      {"file over a folder", "a.txt", "empty", false, 0, {{"a.txt", "A"}, {"empty", "<folder>"}}},
      {"folder over a folder", "dir", "empty", false, 0,
       {{"dir\\x.mp4", "X"}, {"empty", "<folder>"}, {"empty\\x.mp4", "<none>"}}},
      {"folder over a file", "dir", "b.txt", false, 0, {{"dir\\x.mp4", "X"}, {"b.txt", "B"}}},
      {"missing source", "gone.txt", "c.txt", false, ERROR_FILE_NOT_FOUND, {{"c.txt", "<none>"}}},
      {"into a missing folder", "a.txt", "nowhere\\a.txt", false, ERROR_PATH_NOT_FOUND, {{"a.txt", "A"}}},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A rename changes the tree, so each case builds its own and the cases do not depend on their
    // order.
    Tree t;
    t.file("a.txt", "A");
    t.file("b.txt", "B");
    t.file("dir\\x.mp4", "X");
    t.dir("empty");
    std::optional<std::string> error = platform::rename_noreplace(t.path(c.from), t.path(c.to));
    if (c.succeeds) {
      EXPECT_EQ(error, std::nullopt);
    } else if (!error) {
      ADD_FAILURE() << "rename succeeded";
    } else {
      DWORD code = c.code;
      // Asking again is possible because the refused rename must have left both ends in place.
      // Flags of 0 leave out MOVEFILE_REPLACE_EXISTING, so this move may not replace the target
      // either.
      if (code == 0) {
        // The same move, asked directly, fails the same way.
        ASSERT_FALSE(MoveFileExW(w(t.path(c.from)).c_str(), w(t.path(c.to)).c_str(), 0));
        code = GetLastError();
      }
      EXPECT_EQ(*error, system_text(code));
    }
    // The contents show which file is where: after "a.txt" to "b.txt" is refused, b.txt must still
    // read "B", while a replaced one would read "A".
    for (const auto& [rel, content] : c.after) {
      if (content == "<folder>") EXPECT_TRUE(t.is_folder(rel)) << rel;
      else EXPECT_EQ(t.read(rel), content) << rel;
    }
  }
}

TEST(WinRename, NamesWithANulAreRefusedUntouched) {
  Tree t;
  t.file("a.txt", "A");
  // Cut at the NUL, the target would be plain b.txt, which is free, and the rename would go
  // through. The check that b.txt is still missing catches that.
  EXPECT_EQ(platform::rename_noreplace(t.path("a.txt"), t.path("b.txt") + "\0x"s), system_text(ERROR_INVALID_NAME));
  EXPECT_EQ(platform::rename_noreplace(t.path("a.txt") + "\0"s, t.path("b.txt")), system_text(ERROR_INVALID_NAME));
  EXPECT_EQ(t.read("a.txt"), "A");
  EXPECT_EQ(t.read("b.txt"), "<none>");
}

using Visit = std::pair<std::string, std::string>;

// Files of a folder in listing order, then its sub-folders the same way.
void reference_walk(const std::string& folder, std::vector<Visit>& out) {
  // Sub-folders wait here until the loop has passed every file, so sub1\z.avi comes before
  // sub1\deep\y.mp4 wherever "deep" stands in the listing.
  std::vector<std::string> subfolders;
  for (const std::string& name : wintest::find_order(folder)) {
    std::string path = paths::win::join(folder, name);
    DWORD a = GetFileAttributesW(w(path).c_str());
    if (a & FILE_ATTRIBUTE_DIRECTORY) subfolders.push_back(path);
    else out.emplace_back(folder, name);
  }
  for (const std::string& sub : subfolders) reference_walk(sub, out);
}

std::vector<Visit> walk(const std::string& top) {
  std::vector<Visit> seen;
  platform::walk_files(top, [&](std::string_view folder, std::string_view name) {
    // The callback gets views, so the text is copied at once and does not depend on how long the
    // walk keeps its buffers.
    seen.emplace_back(std::string(folder), std::string(name));
  });
  return seen;
}

TEST(WinWalk, FilesFirstThenSubFoldersInListingOrder) {
  Tree t;
  t.file("a.txt");
  t.file("春风.mp4");
  t.file("sub1\\x.mkv");
  t.file("sub1\\deep\\y.mp4");
  t.file("sub1\\z.avi");
  // An empty folder yields no visit, so sub2 appears in neither expected list.
  t.dir("sub2");
  t.file("音乐\\歌 1.mp3");

  std::vector<Visit> seen = walk(t.root());
  std::vector<Visit> expected;
  reference_walk(t.root(), expected);
  EXPECT_EQ(seen, expected);

  // The reference walk could share a mistake with the real one, so the visits are also compared,
  // regardless of order, with a list written by hand.
  std::vector<Visit> sorted = seen;
  std::sort(sorted.begin(), sorted.end());
  std::vector<Visit> all = {
      {t.root(), "a.txt"},
      {t.root(), "春风.mp4"},
      {t.path("sub1"), "x.mkv"},
      {t.path("sub1"), "z.avi"},
      {t.path("sub1\\deep"), "y.mp4"},
      {t.path("音乐"), "歌 1.mp3"},
  };
  std::sort(all.begin(), all.end());
  EXPECT_EQ(sorted, all);

  // The top's own text is kept; names join to it by the native rule.
  std::vector<Visit> slashed = walk(t.root() + "\\");
  ASSERT_EQ(slashed.size(), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& [folder, name] = seen[i];
    // Only the top's own files carry the extra backslash. For sub1 the join must not double it, so
    // its folder text is the same in both walks.
    EXPECT_EQ(slashed[i], Visit(folder == t.root() ? folder + "\\" : folder, name));
  }
}

TEST(WinWalk, NothingForAMissingTopOrAFile) {
  Tree t;
  t.file("a.txt");
  // The walk neither visits nor throws for these three tops, whereas list_dir reports an FsError
  // for the same kinds of path.
  EXPECT_TRUE(walk(t.path("missing")).empty());
  EXPECT_TRUE(walk(t.path("a.txt")).empty());
  EXPECT_TRUE(walk("").empty());
}

std::wstring module_path() {
  // 32768 characters hold the longest path Windows allows with its NUL; the resize then cuts the
  // buffer to the length returned.
  std::wstring buffer(32768, L'\0');
  DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(n);
  return buffer;
}

TEST(WinFolders, ProgramFolderHoldsThisProgram) {
  std::string folder = platform::program_folder();
  std::string exe = wintest::u8(module_path());
  EXPECT_EQ(folder.rfind("\\\\?\\", 0), std::string::npos) << folder;
  ASSERT_GE(folder.size(), 3u);
  EXPECT_EQ(folder[1], ':') << folder;
  EXPECT_NE(folder.back(), '\\') << folder;
  EXPECT_TRUE(platform::is_file(paths::win::join(folder, paths::win::file_name(exe)))) << folder;
  // The two folders may be spelled differently, so they are compared by identity and not as text.
  EXPECT_EQ(wintest::identity(folder), wintest::identity(std::string(paths::win::parent(exe)))) << folder;
}

TEST(WinFolders, TempFolderHasNoTrailingSeparatorButARootKeepsIt) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  ASSERT_GT(n, 3u);
  // On success the count leaves out the NUL but includes the trailing backslash, so n - 1 drops
  // just that backslash.
  std::string system = wintest::u8(std::wstring(buffer, n - 1));  // less its trailing backslash
  EXPECT_EQ(platform::temp_folder(), system);
  EXPECT_TRUE(platform::is_dir(platform::temp_folder()));

  Tree t;
  t.dir("临时 folder");
  {
    // GetTempPathW looks at TMP before TEMP, so setting this one variable is enough. The block
    // ends the guard before the next value is tried.
    EnvGuard tmp(L"TMP", w(t.path("临时 folder")));
    EXPECT_EQ(platform::temp_folder(), t.path("临时 folder"));
  }
  {
    // The root must keep its backslash: "C:" without it would mean the current folder on that
    // drive.
    EnvGuard tmp(L"TMP", w(system.substr(0, 3)));
    EXPECT_EQ(platform::temp_folder(), system.substr(0, 3));  // "C:\"
  }
}

TEST(WinFolders, WorkingFolderIsReadInUtf8) {
  Tree t;
  t.dir("工作");
  std::wstring old = wintest::w(platform::working_folder());
  ASSERT_FALSE(old.empty());
  ASSERT_TRUE(SetCurrentDirectoryW(w(t.path("工作")).c_str()));
  std::string now = platform::working_folder();
  // The old folder is set back before the tree goes out of scope, because Windows does not remove
  // a folder that is a process's current one.
  SetCurrentDirectoryW(old.c_str());
  EXPECT_EQ(now, t.path("工作"));
}

}  // namespace
