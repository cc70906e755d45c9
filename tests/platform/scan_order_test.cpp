// Which files a scan keeps and how it orders and labels them.

#include "app/engine/scan_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

// Extensions are written in lower case without the dot, the form in which a name's own extension
// is compared.
const std::vector<std::string> kAllTypes = {"mov", "mpeg", "mkv", "vob", "mp4", "avi", "mpg"};

// Only the part after the last dot counts, so "Song.mp4.part" is out. Dots at the very start don't
// begin an extension: ".mp4" and "..mp4" have none, but "a..mp4" does. Nothing is trimmed, so a
// trailing blank makes the type unknown.
TEST(ExtensionSelected, LastExtensionLowerCasedByFullMapping) {
  struct Case {
    const char* name;
    bool listed;
  };
  const Case cases[] = {
      {"Song.MP4", true},
      {"Song.mp4.mkv", true},
      {"Song.mp4.part", false},
      {".mp4", false},
      {"..mp4", false},
      {".intro.avi", true},
      {"a..mp4", true},
      {"Song.", false},
      {"Song", false},
      {"Song.m4v", false},
      {"Song.M\u212AV", true},  // Kelvin sign lower-cases to k
      {"Song.MPEG", true},
      {"Song.mp", false},
      {"Song.mp4 ", false},
      {"Song.\xff" "mp4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_order::extension_selected(c.name, kAllTypes), c.listed) << c.name;
}

// An empty selection keeps no file; it does not mean that all types are wanted.
TEST(ExtensionSelected, OnlyTheTickedTypesCount) {
  const std::vector<std::string> only_mkv = {"mkv"};
  EXPECT_TRUE(scan_order::extension_selected("a.MKV", only_mkv));
  EXPECT_FALSE(scan_order::extension_selected("a.mp4", only_mkv));
  EXPECT_FALSE(scan_order::extension_selected("a.mp4", std::vector<std::string>{}));
}

// The name part must come out the same under both rule sets, and it includes the extension, also
// lower-cased. Since U+0130 becomes two code points, a key can be longer than its name.
TEST(SortKey, NamePartUsesFullLowerCaseMapping) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"\u0130stanbul.mp4", "i\u0307stanbul.mp4"},  // U+0130 -> i + combining dot
      {"\u039F\u0394\u039F\u03A3 1.mp4", "\u03BF\u03B4\u03BF\u03C2 1.mp4"},  // final sigma
      {"\u03A3\u039F\u03A3\u039F.mp4", "\u03C3\u03BF\u03C3\u03BF.mp4"},  // not final
      {"M\u212AV.mkv", "mkv.mkv"},
      {"ÄÖÜ.MP4", "äöü.mp4"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan_order::win::sort_key(std::string("D:\\MV\\") + c.name, "D:\\MV", "C:\\").name, c.key);
    EXPECT_EQ(scan_order::posix::sort_key(std::string("/mv/") + c.name, "/mv", "/").name, c.key);
  }
}

struct Row {
  const char* below;   // the file below the scan folder
  // Keeps its case, unlike the name part, and is "." for a file directly in the scan folder.
  const char* folder;  // expected folder part
  const char* name;    // expected name part
};

// The listing order of one tree under both rule sets (the folder parts
// differ only in the separator).
const Row kTree[] = {
    {"(Live)/x.mp4", "(Live)", "x.mp4"},
    {"A.mkv", ".", "a.mkv"},
    {"b.mp4", ".", "b.mp4"},
    {".archive/d.avi", ".archive", "d.avi"},
    {"2020/u.mp4", "2020", "u.mp4"},
    {"Live/y.MP4", "Live", "y.mp4"},
    {"Live 2/v.vob", "Live 2", "v.vob"},
    {"Live/Sub/w.mpg", "Live/Sub", "w.mpg"},
    {"alpha/c.mov", "alpha", "c.mov"},
};
// Indexes into kTree, each used once, in a shuffled order, so the sort has real work to do. Its
// size has to match the number of rows.
const std::array<std::size_t, 9> kFoundOrder = {8, 3, 7, 1, 5, 0, 6, 2, 4};

// Turns the table's forward slashes into the separator of the rule set under test, so one table
// serves both.
std::string with_sep(std::string s, char sep) {
  std::replace(s.begin(), s.end(), '/', sep);
  return s;
}

// Folder parts are compared first, then names. "(Live)" precedes "." because ( is 0x28 and the dot
// 0x2E; "." precedes ".archive" as its prefix. "Live 2" comes before the subfolder of Live, since
// a blank is lower than either separator. "alpha" is last because folder case is kept and small
// letters follow capitals.
TEST(SortPaths, TreeUnderWindowsRules) {
  const std::string folder = "D:\\MV";
  std::vector<std::string> paths;
  for (std::size_t i : kFoundOrder) paths.push_back(folder + "\\" + with_sep(kTree[i].below, '\\'));
  scan_order::sort_paths(paths, folder, "C:\\Users\\me", &scan_order::win::sort_key);
  ASSERT_EQ(paths.size(), std::size(kTree));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Row& row = kTree[i];
    std::string below = with_sep(row.below, '\\');
    EXPECT_EQ(paths[i], folder + "\\" + below);
    scan_order::SortKey key = scan_order::win::sort_key(paths[i], folder, "C:\\Users\\me");
    EXPECT_EQ(key, (scan_order::SortKey{with_sep(row.folder, '\\'), row.name}));
    EXPECT_EQ(scan_order::win::display_text(paths[i], folder, "C:\\", true), below);
  }
  // With the last argument false, the row shows the bare file name even for a file deep in the
  // tree; with true, as in the loop, it shows the path below the scan folder.
  EXPECT_EQ(scan_order::win::display_text("D:\\MV\\Live\\Sub\\w.mpg", folder, "C:\\", false), "w.mpg");
}

// Runs the same rows with "/" as separator. The separator's value differs between the two systems
// (0x2F here, 0x5C there), but both are above the blank in "Live 2", so the expected order is the
// same.
TEST(SortPaths, TreeUnderPosixRules) {
  const std::string folder = "/home/me/MV";
  std::vector<std::string> paths;
  for (std::size_t i : kFoundOrder) paths.push_back(folder + "/" + kTree[i].below);
  scan_order::sort_paths(paths, folder, "/", &scan_order::posix::sort_key);
  ASSERT_EQ(paths.size(), std::size(kTree));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Row& row = kTree[i];
    EXPECT_EQ(paths[i], folder + "/" + row.below);
    EXPECT_EQ(scan_order::posix::sort_key(paths[i], folder, "/"),
              (scan_order::SortKey{row.folder, row.name}));
    EXPECT_EQ(scan_order::posix::display_text(paths[i], folder, "/", true), row.below);
  }
}

// Digits are compared as characters, so 10 comes before 9. After the common "song" the next
// characters decide: blank 0x20, hyphen 0x2D, dot 0x2E. Comparing without lower-casing would put
// "Song.mp4" before "song-1.mp4".
TEST(SortPaths, OneFolderByLowerCasedNameCodePointByCodePoint) {
  std::vector<std::string> paths;
  for (const char* n : {"Song.mp4", "song-1.mp4", "Song 2.mp4", "_intro.mp4", "10.mp4", "9.mp4"})
    paths.push_back(std::string("/mv/") + n);
  scan_order::sort_paths(paths, "/mv", "/", &scan_order::posix::sort_key);
  EXPECT_EQ(paths, (std::vector<std::string>{"/mv/10.mp4", "/mv/9.mp4", "/mv/_intro.mp4",
                                             "/mv/Song 2.mp4", "/mv/song-1.mp4", "/mv/Song.mp4"}));
}

TEST(SortPaths, CodePointOrderNotUtf16Order) {
  // U+FF21 (fullwidth A) is below U+1F3B5 as a code point, above it in UTF-16 units.
  std::vector<std::string> paths = {"/mv/\U0001F3B5.mp4", "/mv/\uFF41.mp4"};
  // In UTF-16, U+1F3B5 starts with the unit D83C, which is below FF41. Comparing units would
  // therefore leave the list in its input order, and the test would fail.
  scan_order::sort_paths(paths, "/mv", "/", &scan_order::posix::sort_key);
  EXPECT_EQ(paths, (std::vector<std::string>{"/mv/\uFF41.mp4", "/mv/\U0001F3B5.mp4"}));
}

// Both spellings have the key "song.mp4", so only a stable sort keeps them as found. The two
// inputs differ in just that order, which rules out a hidden tie-break on the original spelling.
TEST(SortPaths, EqualKeysKeepTheOrderFound) {
  for (const auto& found : {std::vector<std::string>{"/mv/SONG.mp4", "/mv/song.mp4", "/mv/a.mp4"},
                            std::vector<std::string>{"/mv/song.mp4", "/mv/SONG.mp4", "/mv/a.mp4"}}) {
    std::vector<std::string> paths = found;
    scan_order::sort_paths(paths, "/mv", "/", &scan_order::posix::sort_key);
    EXPECT_EQ(paths, (std::vector<std::string>{"/mv/a.mp4", found[0], found[1]}));
  }
}

// The same order whether the folder parts are computed once per folder (the
// program's native key) or for every path, also for paths above the folder.
scan_order::SortKey key_every_time(std::string_view p, std::string_view f, std::string_view c) {
  // Returns the native key unchanged. Being a separate function passed explicitly, it stands for a
  // key computed anew for each path.
  return scan_order::native::sort_key(p, f, c);
}

// The paths include ones that end in a separator, "." or "..", where the text before the last
// separator is not simply the folder. Others lie above the scan folder, only share its first
// letters, or are relative to the working folder. The two sorts are compared with each other, not
// with a fixed order.
TEST(SortPaths, FolderPartsOncePerFolderChangeNothing) {
  const std::vector<std::string> found = {
      "/m/MV/x/b.mp4", "/m/MV/x/A.mp4", "/m/MV", "/m/Lx.mp4", "/m/MV/c.mp4", "/m/a.mp4",
      "/m/MV/./y/../x/d.mp4", "rel/e.mp4", "/m/MV/x/", "/m/MV/.", "/m/MV/x/..", "/m/MV/Z.mp4"};
  // Covers a folder with and without a trailing separator, its parent, a relative folder, and the
  // root.
  for (const char* folder : {"/m/MV", "/m/MV/", "/m", "MV", "/"}) {
    auto fast = found, slow = found;
    scan_order::sort_paths(fast, folder, "/m");
    scan_order::sort_paths(slow, folder, "/m", &key_every_time);
    EXPECT_EQ(fast, slow) << folder;
  }
}

// Path and base are both made absolute against the working folder before they are compared.
// "..\\MV" in D:\\Users becomes D:\\MV, so the file below it is just "a.mp4". Leading parts match
// regardless of case, but the remainder keeps the case of the path. A base that isn't above the
// file gives steps up, as in "..\\a.mp4".
TEST(RelativePath, WindowsRules) {
  struct Case {
    const char* path;
    const char* base;
    const char* cwd;
    const char* rel;
  };
  const Case cases[] = {
      {"D:\\MV\\a.mp4", "D:\\MV", "C:\\", "a.mp4"},
      {"D:\\a.mp4", "D:\\", "C:\\", "a.mp4"},                      // drive root with separator
      {"D:\\MV\\Sub\\a.mp4", "D:\\MV\\", "C:\\", "Sub\\a.mp4"},
      {"D:/MV\\Sub/x\\a.mp4", "D:/MV", "C:\\", "Sub\\x\\a.mp4"},   // slashes become backslashes
      {"d:\\mv\\Sub\\a.mp4", "D:\\MV", "C:\\", "Sub\\a.mp4"},      // leading parts ignore case
      {"D:\\MV\\\\Sub\\\\a.mp4", "D:\\MV", "C:\\", "Sub\\a.mp4"},  // repeated separators
      {"D:\\x\\..\\MV\\.\\Sub\\a.mp4", "D:\\MV", "C:\\", "Sub\\a.mp4"},
      {"MV\\Sub\\a.mp4", "MV", "D:\\Users", "Sub\\a.mp4"},         // against the working folder
      {"..\\MV\\a.mp4", "..\\MV", "D:\\Users", "a.mp4"},
      {"\\MV\\Sub\\a.mp4", "\\MV", "D:\\Users", "Sub\\a.mp4"},     // root of the current drive
      {"D:MV\\Sub\\a.mp4", "D:MV", "C:\\w", "Sub\\a.mp4"},         // drive-relative
      {"C:a.mp4", "C:", "C:\\w", "a.mp4"},
      {"é:a.mp4", "é:", "C:\\w", "a.mp4"},                 // any one character makes a drive
      {"\\\\srv\\share\\MV\\Sub\\a.mp4", "\\\\srv\\share\\MV", "C:\\", "Sub\\a.mp4"},
      {"\\\\?\\D:\\MV\\Sub\\a.mp4", "\\\\?\\D:\\MV", "C:\\", "Sub\\a.mp4"},
      {"D:\\MV", "D:\\MV", "C:\\", "."},
      {"D:\\MV\\a.mp4", "D:\\MV\\Sub", "C:\\", "..\\a.mp4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan_order::win::relative_path(c.path, c.base, c.cwd), c.rel) << c.path << " from " << c.base;
}

// In /home/me, the path "../../../mv" climbs two levels to the root, where the third step has no
// effect, and gives /mv. Since case counts, /MV and /mv are two folders, and the way between them
// goes up one level and down again. A folder relative to itself is ".".
TEST(RelativePath, PosixRules) {
  struct Case {
    const char* path;
    const char* base;
    const char* cwd;
    const char* rel;
  };
  const Case cases[] = {
      {"/mv/a.mp4", "/mv", "/", "a.mp4"},
      {"/a.mp4", "/", "/home", "a.mp4"},
      {"/mv//Sub///a.mp4", "/mv/", "/", "Sub/a.mp4"},
      {"/mv/Sub\\x/a.mp4", "/mv", "/", "Sub\\x/a.mp4"},  // a backslash is part of a name
      {"/MV/a.mp4", "/mv", "/", "../MV/a.mp4"},          // case matters
      {"mv/Sub/a.mp4", "mv", "/home/me", "Sub/a.mp4"},
      {"./mv/../mv/Sub/a.mp4", "./mv/../mv", "/home/me", "Sub/a.mp4"},
      {"../../../mv/a.mp4", "../../../mv", "/home/me", "a.mp4"},  // ".." stops at the root
      {"/mv", "/mv", "/", "."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan_order::posix::relative_path(c.path, c.base, c.cwd), c.rel) << c.path << " from " << c.base;
}

}  // namespace
