// The Windows path rules agree with how the system itself splits a path.

#include "platform/paths.h"

#include <gtest/gtest.h>

#include "win_tree.h"

namespace {

static_assert(paths::native_separator == '\\');

struct Full {
  std::wstring path;
  std::wstring file_part;  // empty when the path names a folder ("C:\")
};

Full full_path(const std::string& path) {
  std::wstring wide = wintest::w(path);
  wchar_t* file_part = nullptr;
  // With no buffer the call returns the size needed including the NUL; the second call returns the
  // length without it, so the last resize drops one character.
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring out(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, out.data(), &file_part);
  // file_part points into the buffer of out, so the name is copied before that string is resized
  // and returned.
  std::wstring part = file_part ? std::wstring(file_part) : std::wstring();
  out.resize(n);
  return {out, part};
}

TEST(WindowsPathsOnWindows, FileNameAndParentSplitAsTheSystemDoes) {
  const std::string cases[] = {
      R"(D:\MV\a.mp4)",
      "D:/MV/a.mp4",
      R"(D:\MV/sub\x.mkv)",
      R"(D:\MV\\a.mp4)",
      R"(C:\a.mp4)",
      R"(\\server\share\x\a.mp4)",
      R"(\\server\share\a.mp4)",
      R"(D:\音乐\春风.mp4)",
      R"(D:\MV\a b.c.mp4)",
  };
  for (const std::string& path : cases) {
    Full whole = full_path(path);
    EXPECT_EQ(wintest::w(paths::win::file_name(path)), whole.file_part) << path;
    // The parent names the folder the system finds the file in.
    std::wstring folder = whole.path.substr(0, whole.path.size() - whole.file_part.size());
    // For D:\MV/sub\x.mkv the system's file part is x.mkv and the folder D:\MV\sub\. Joining an
    // empty name gives the parent the trailing separator that this comparison needs.
    std::string parent(paths::win::parent(path));
    EXPECT_EQ(full_path(paths::win::join(parent, "")).path, folder) << path;
    EXPECT_EQ(full_path(paths::win::join(parent, paths::win::file_name(path))).path, whole.path) << path;
  }
}

TEST(WindowsPathsOnWindows, NativeRuleJoinsNamesToARealFolder) {
  wintest::Tree t;
  t.file("春风\\a b.mp4", "x");
  std::string joined = paths::native::join(paths::native::join(t.root(), "春风"), "a b.mp4");
  EXPECT_EQ(wintest::identity(joined), wintest::identity(t.path("春风\\a b.mp4")));
  // Two paths that both failed to open could compare equal, so a nonzero value is asked for as
  // well.
  EXPECT_NE(wintest::identity(joined).second, 0u);
}

}  // namespace
