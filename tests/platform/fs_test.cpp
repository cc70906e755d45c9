// The POSIX file-system layer against real temporary folders.

#include "platform/fs.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/posix/fs_posix.h"
#include "temp_tree.h"

using namespace std::string_literals;

namespace {

// Expected texts come from strerror at run time, so the tests don't depend on the wording of one
// system.
std::string err(int e) { return std::strerror(e); }

// The folder's names as readdir returns them, read independently.
std::vector<std::string> readdir_order(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  // The loop ends when readdir returns null. The entries for the folder itself and its parent are
  // left out, as list_dir must leave them out.
  while (const dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

class FsTest : public ::testing::Test {
 protected:
  // Provides one entry of each kind: a file, a folder, a link to either, a link to nothing, and a
  // pipe, which exists but is neither file nor folder. The link targets are relative, so they
  // resolve inside the tree.
  void SetUp() override {
    t.file("f", "file");
    t.dir("d");
    t.link("f", "lf");
    t.link("d", "ld");
    t.link("missing", "dangling");
    t.fifo("pipe");
  }
  TempTree t;
};

TEST_F(FsTest, TypeTestsFollowLinksAndTreatErrorsAsFalse) {
  struct Case {
    std::string path;
    bool dir, file, exists;
  };
  const Case cases[] = {
      {t.path("f"), false, true, true},
      {t.path("d"), true, false, true},
      {t.path("d/"), true, false, true},
      {t.path("lf"), false, true, true},
      {t.path("ld"), true, false, true},
      {t.path("dangling"), false, false, false},
      {t.path("pipe"), false, false, true},
      {t.path("missing"), false, false, false},
      {t.path("f/x"), false, false, false},  // through a file
      {"", false, false, false},
      // A NUL byte must not cut the path short to an existing one.
      {t.path("d") + "\0x"s, false, false, false},
      {t.path("f") + "\0"s, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::is_dir(c.path), c.dir);
    EXPECT_EQ(platform::is_file(c.path), c.file);
    EXPECT_EQ(platform::exists(c.path), c.exists);
  }
}

// list_dir must not sort: its result is compared with a second reading of the unchanged folder, in
// order. The set then checks the contents, independent of that order.
TEST_F(FsTest, ListDirGivesEveryNameInSystemOrderWithBytesKept) {
  t.file("\xff\xfe song.mp4");
  t.file("春风.mp4");
  std::vector<std::string> names = platform::list_dir(t.root());
  EXPECT_EQ(names, readdir_order(t.root()));
  std::set<std::string> as_set(names.begin(), names.end());
  EXPECT_EQ(as_set, (std::set<std::string>{"f", "d", "lf", "ld", "dangling", "pipe",
                                           "\xff\xfe song.mp4", "春风.mp4"}));
}

// A path cut at its NUL byte would name the existing folder d and list it without complaint, so
// the expected EINVAL shows that the whole path was looked at.
TEST_F(FsTest, ListDirFailureCarriesTheSystemText) {
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {t.path("missing"), ENOENT},
      {t.path("f"), ENOTDIR},
      {t.path("d") + "\0"s, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      platform::list_dir(c.path);
      // Without this line, a call that returned normally would let the case pass unnoticed.
      ADD_FAILURE() << "no error";
    } catch (const platform::FsError& e) {
      EXPECT_EQ(e.what(), err(c.error));
    }
  }
}

// Gives rename_noreplace the exact signature that the table of function pointers below needs.
std::optional<std::string> via_renameat2(const std::string& a, const std::string& b) {
  return platform::rename_noreplace(a, b);
}

// The no-replace rename and its fallback for file systems without the flag
// must behave alike.
struct Renamer {
  const char* label;
  // An empty optional means the rename succeeded; otherwise it holds the system's error text.
  std::optional<std::string> (*fn)(const std::string&, const std::string&);
};
const Renamer kRenamers[] = {{"renameat2", &via_renameat2},
                             {"link fallback", &platform::posix_fs::rename_by_link}};

class RenameTest : public ::testing::Test {
 protected:
  template <typename Body>
  void each(Body body) {
    for (const Renamer& r : kRenamers) {
      SCOPED_TRACE(r.label);
      TempTree t;
      auto rename = [&](std::string_view from, std::string_view to) {
        return r.fn(t.path(from), t.path(to));
      };
      body(t, rename);
    }
  }
};

TEST_F(RenameTest, MovesTheFile) {
  each([](TempTree& t, auto rename) {
    t.file("a.mp4", "A");
    EXPECT_EQ(rename("a.mp4", "b.mp4"), std::nullopt);
    EXPECT_FALSE(t.present("a.mp4"));
    EXPECT_EQ(t.read("b.mp4"), "A");
  });
}

// The dangling link is the hard case: a test that follows links, such as exists(), reports nothing
// there, yet the name is taken. The refusal therefore has to come from the rename, and the source
// must be left intact.
TEST_F(RenameTest, NeverReplacesWhatIsThere) {
  each([](TempTree& t, auto rename) {
    t.file("a.mp4", "A");
    t.file("file.mp4", "kept");
    t.dir("folder.mp4");
    t.link("nowhere", "dangling.mp4");
    for (const char* target : {"file.mp4", "folder.mp4", "dangling.mp4"}) {
      SCOPED_TRACE(target);
      EXPECT_EQ(rename("a.mp4", target), err(EEXIST));
      EXPECT_EQ(t.read("a.mp4"), "A");
    }
    EXPECT_EQ(t.read("file.mp4"), "kept");
    EXPECT_TRUE(std::filesystem::is_directory(t.path("folder.mp4")));
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("dangling.mp4")));
  });
}

TEST_F(RenameTest, MissingSourceReportsTheSystemText) {
  each([](TempTree& t, auto rename) {
    EXPECT_EQ(rename("gone.mp4", "b.mp4"), err(ENOENT));
    EXPECT_FALSE(t.present("b.mp4"));
  });
}

// The sequence \xc3\x28 is a lead byte without its continuation, so neither name is valid UTF-8.
// The listing shows that the old name is gone and the new one has exactly the given bytes.
TEST_F(RenameTest, NonUtf8NamesKeepTheirBytes) {
  each([](TempTree& t, auto rename) {
    const std::string from = "\xc3\x28 old \xff.mp4";
    const std::string to = "new \xfe\x80.mp4";
    t.file(from, "X");
    EXPECT_EQ(rename(from, to), std::nullopt);
    EXPECT_EQ(platform::list_dir(t.root()), std::vector<std::string>{to});
    EXPECT_EQ(t.read(to), "X");
  });
}

// Renaming acts on the link's own entry. A rename that followed the link would move or duplicate
// target.mp4 and leave no link under the new name.
TEST_F(RenameTest, MovesALinkItselfNotItsTarget) {
  each([](TempTree& t, auto rename) {
    t.file("target.mp4", "T");
    t.link("target.mp4", "link.mp4");
    EXPECT_EQ(rename("link.mp4", "moved.mp4"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_symlink(t.path("moved.mp4")));
    EXPECT_FALSE(t.present("link.mp4"));
    EXPECT_EQ(t.read("target.mp4"), "T");
  });
}

// Cut at the NUL byte, the target would be plain "b" and the rename would succeed under the wrong
// name. The listing proves that no such file appeared. The same EINVAL text is what
// invalid_name_error() gives for refused names.
TEST(Rename, NulByteInANameIsRefused) {
  TempTree t;
  t.file("a.mp4", "A");
  EXPECT_EQ(platform::rename_noreplace(t.path("a.mp4"), t.path("b") + "\0.mp4"s), err(EINVAL));
  EXPECT_EQ(platform::list_dir(t.root()), std::vector<std::string>{"a.mp4"});
  EXPECT_EQ(platform::invalid_name_error(), err(EINVAL));
}

TEST(ProgramFolder, IsTheFolderOfThisExecutable) {
  // The expected path has its links resolved, so the test also holds when the build folder is
  // reached through a link, provided program_folder() resolves them too.
  std::filesystem::path expected =
      std::filesystem::canonical(std::filesystem::path(SORVELLA_BINARY_DIR) / "tests");
  EXPECT_EQ(platform::program_folder(), expected.string());
}

TEST(TempFolder, FollowsTmpdirElseTmp) {
  const char* saved = std::getenv("TMPDIR");
  // The value is copied before the environment changes, because the pointer from getenv may no
  // longer be valid after setenv or unsetenv.
  std::optional<std::string> old = saved ? std::optional<std::string>(saved) : std::nullopt;
  struct Case {
    const char* value;
    std::string expected;
  };
  // An empty value counts as unset, and trailing separators are dropped, so "/var/tmp//" gives
  // "/var/tmp".
  const Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp", "/var/tmp"}, {"/var/tmp//", "/var/tmp"}};
  for (const Case& c : cases) {
    if (c.value) ::setenv("TMPDIR", c.value, 1);
    else ::unsetenv("TMPDIR");
    EXPECT_EQ(platform::temp_folder(), c.expected) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole process, so later tests would see the last case's value
  // if it were not put back.
  if (old) ::setenv("TMPDIR", old->c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
