// Path rules: Windows and POSIX, and the last-extension rule.

#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "text/casemap.h"

namespace {

// Used by both the Windows and the POSIX table. The parent is the exact text expected, including
// any root separator that has to stay.
struct PathCase {
  std::string path;
  std::string file_name;
  std::string parent;
};

TEST(WindowsPaths, FileNameAndParent) {
  const PathCase cases[] = {
      {R"(D:\MV\a.mp4)", "a.mp4", R"(D:\MV)"},
      {"D:/MV/a.mp4", "a.mp4", "D:/MV"},
      {R"(D:\MV/sub\x.mkv)", "x.mkv", R"(D:\MV/sub)"},
      {R"(D:\MV\\a.mp4)", "a.mp4", R"(D:\MV)"},
      {R"(C:\a.mp4)", "a.mp4", R"(C:\)"},
      {"C:/a.mp4", "a.mp4", "C:/"},
      {"C:a.mp4", "a.mp4", "C:"},
      {"C:", "", "C:"},
      {R"(C:\)", "", R"(C:\)"},
      {R"(D:\MV\)", "", R"(D:\MV)"},
      {"a.mp4", "a.mp4", ""},
      {"", "", ""},
      {R"(\a.mp4)", "a.mp4", R"(\)"},
      {R"(\\server\share\a.mp4)", "a.mp4", R"(\\server\share\)"},
      {R"(\\server\share\x\a.mp4)", "a.mp4", R"(\\server\share\x)"},
      {R"(D:\音乐\春风.mp4)", "春风.mp4", R"(D:\音乐)"},
      {R"(D:\MV\a:b.mp4)", "a:b.mp4", R"(D:\MV)"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(paths::win::file_name(c.path), c.file_name) << c.path;
    EXPECT_EQ(paths::win::parent(c.path), c.parent) << c.path;
  }
  EXPECT_TRUE(paths::win::is_separator('\\'));
  EXPECT_TRUE(paths::win::is_separator('/'));
  // The colon of C:a.mp4 still ends the parent, but as part of the drive prefix and not as a
  // separator.
  EXPECT_FALSE(paths::win::is_separator(':'));
}

// The added separator is a backslash even when the folder is written with forward slashes. Nothing
// is added after a bare drive, since C:\a.mp4 would name a different file than C:a.mp4.
TEST(WindowsPaths, JoinPutsOneBackslashUnlessThereIsOne) {
  struct Case {
    std::string dir, name, joined;
  } cases[] = {
      {R"(D:\MV)", "a.mp4", R"(D:\MV\a.mp4)"},
      {R"(D:\MV\)", "a.mp4", R"(D:\MV\a.mp4)"},
      {"D:/MV/", "a.mp4", "D:/MV/a.mp4"},
      {"D:/MV", "a.mp4", R"(D:/MV\a.mp4)"},
      {"C:", "a.mp4", "C:a.mp4"},
      {R"(C:\)", "a.mp4", R"(C:\a.mp4)"},
      {"", "a.mp4", "a.mp4"},
      {R"(D:\MV)", R"(Live\y.MP4)", R"(D:\MV\Live\y.MP4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(paths::win::join(c.dir, c.name), c.joined);
}

// A parent made only of slashes is kept as it stands, so //a.mp4 gives // and not an empty text.
// Bytes that are not UTF-8 pass through unchanged.
TEST(PosixPaths, FileNameParentAndJoin) {
  const PathCase cases[] = {
      {"/mv/a.mp4", "a.mp4", "/mv"},
      {"/mv//a.mp4", "a.mp4", "/mv"},
      {"/a.mp4", "a.mp4", "/"},
      {"//a.mp4", "a.mp4", "//"},
      {"/mv/", "", "/mv"},
      {"a.mp4", "a.mp4", ""},
      {"mv/a.mp4", "a.mp4", "mv"},
      {R"(D:\MV\a.mp4)", R"(D:\MV\a.mp4)", ""},  // a backslash is part of a name here
      {"/mv/\xFF\xFE.mp4", "\xFF\xFE.mp4", "/mv"},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(paths::posix::file_name(c.path), c.file_name) << c.path;
    EXPECT_EQ(paths::posix::parent(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(paths::posix::join("/mv", "a.mp4"), "/mv/a.mp4");
  EXPECT_EQ(paths::posix::join("/mv/", "a.mp4"), "/mv/a.mp4");
  EXPECT_EQ(paths::posix::join("/", "a.mp4"), "/a.mp4");
  // An empty folder must add no slash, or a relative name would turn into one at the root.
  EXPECT_EQ(paths::posix::join("", "a.mp4"), "a.mp4");
}

// The last dot starts an extension only if some earlier character is not a dot: "..mp4" has none,
// while "a..mp4" splits into "a." and ".mp4". In each row, stem and extension joined give the name
// back.
TEST(Extension, LastExtensionNeedsANonDotBeforeIt) {
  struct Case {
    std::string name;
    std::string extension;  // as taken, dot included
    std::string stem;
    std::string lowered;  // the extension without its dot, lower-cased
  } cases[] = {
      {"Song.MP4", ".MP4", "Song", "mp4"},
      {"Song.mp4.mkv", ".mkv", "Song.mp4", "mkv"},
      {"Song.mp4.part", ".part", "Song.mp4", "part"},
      {".mp4", "", ".mp4", ""},
      {"..mp4", "", "..mp4", ""},
      {".intro.avi", ".avi", ".intro", "avi"},
      {"a..mp4", ".mp4", "a.", "mp4"},
      {"Song.", ".", "Song", ""},
      {"Song", "", "Song", ""},
      {"Song.m4v", ".m4v", "Song", "m4v"},
      {"Song.M\u212AV", ".M\u212AV", "Song", "mkv"},  // Kelvin sign as its K
      {"春风.MP4", ".MP4", "春风", "mp4"},
      {"a.b.mp4", ".mp4", "a.b", "mp4"},
      {"", "", "", ""},
      {".", "", ".", ""},
      {"\xFF.mp4", ".mp4", "\xFF", "mp4"},
  };
  for (const Case& c : cases) {
    std::string_view ext = paths::last_extension(c.name);
    EXPECT_EQ(ext, c.extension) << c.name;
    EXPECT_EQ(paths::stem(c.name), c.stem) << c.name;
    // The empty case is tested first because substr(1) on an empty view throws. For "Song." the
    // extension is a lone dot, so what remains is empty as well.
    EXPECT_EQ(text::lower_full(ext.empty() ? ext : ext.substr(1)), c.lowered) << c.name;
  }
}

}  // namespace
