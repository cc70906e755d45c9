// The scan over a fake file system and over real temporary folders.

#include "app/engine/folder_scan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_tree.h"

namespace {

const std::vector<std::string> kAllTypes = {"mov", "mpeg", "mkv", "vob", "mp4", "avi", "mpg"};
const std::vector<std::string> kMkv = {"mkv"};
const std::vector<std::string> kMpg = {"mpg"};

// A file system whose listing fails; the other calls answer from a table.
class FailingListing : public platform::SystemFileSystem {
 public:
  std::vector<std::string> list_dir(std::string_view) override {
    throw platform::FsError("Permission denied");
  }
  void walk_files(std::string_view, const platform::FileVisitor&) override {}
};

TEST(CollectFiles, TopFolderListingFailurePropagates) {
  FailingListing fs;
  EXPECT_THROW(folder_scan::collect_files(fs, "/mv", kAllTypes, false), platform::FsError);
  // The whole-tree walk reports nothing instead.
  EXPECT_TRUE(folder_scan::collect_files(fs, "/mv", kAllTypes, true).empty());
}

class ScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("mv/A.mkv");
    t.file("mv/b.mp4");
    t.file("mv/notes.txt");
    t.file("mv/(Live)/x.mp4");
    t.file("mv/.archive/d.avi");
    t.file("mv/Live/y.MP4");
    t.file("mv/Live/Sub/w.mpg");
    t.file("mv/\xff\xfe.mp4");    // not UTF-8
    t.dir("mv/folder.mp4");        // a folder with a video name
    t.file("elsewhere/e.mp4");
    t.link("../elsewhere", "mv/linked.mp4");  // link to a folder
    t.link("b.mp4", "mv/y.mp4");              // link to a file
    t.link("missing.mp4", "mv/z.mp4");        // dangling link
    t.fifo("mv/p.mp4");                        // neither file nor folder
  }
  TempTree t;
};

TEST_F(ScanTree, TopFolderModeListsFilesAndLinksToFilesByName) {
  std::string folder = t.path("mv");
  folder_scan::ScanResult r = folder_scan::scan_files(platform::system_fs(), folder, kAllTypes, false);
  // Bytes that are not UTF-8 sort by their value, after ASCII.
  EXPECT_EQ(r.paths, (std::vector<std::string>{folder + "/A.mkv", folder + "/b.mp4",
                                               folder + "/y.mp4", folder + "/\xff\xfe.mp4"}));
  EXPECT_EQ(r.rows, (std::vector<std::string>{"A.mkv", "b.mp4", "y.mp4", "\xff\xfe.mp4"}));
}

TEST_F(ScanTree, WholeTreeModeListsEveryFileBelowWithRelativeRows) {
  std::string folder = t.path("mv");
  folder_scan::ScanResult r = folder_scan::scan_files(platform::system_fs(), folder, kAllTypes, true);
  const std::vector<std::string> rows = {
      "(Live)/x.mp4", "A.mkv", "b.mp4", "p.mp4", "y.mp4", "z.mp4", "\xff\xfe.mp4",
      ".archive/d.avi", "Live/y.MP4", "Live/Sub/w.mpg"};
  EXPECT_EQ(r.rows, rows);
  ASSERT_EQ(r.paths.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(r.paths[i], folder + "/" + rows[i]);
}

TEST_F(ScanTree, ScanFolderTextIsKeptAsWritten) {
  // A trailing separator gets no second one; a relative folder stays relative.
  std::string with_slash = t.path("mv") + "/";
  auto r = folder_scan::scan_files(platform::system_fs(), with_slash, kMkv, true);
  EXPECT_EQ(r.paths, std::vector<std::string>{with_slash + "A.mkv"});
  EXPECT_EQ(r.rows, std::vector<std::string>{"A.mkv"});

  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(t.root());
  for (bool whole : {false, true}) {
    auto rel = folder_scan::scan_files(platform::system_fs(), "mv", kMkv, whole);
    EXPECT_EQ(rel.paths, std::vector<std::string>{"mv/A.mkv"});
    EXPECT_EQ(rel.rows, std::vector<std::string>{"A.mkv"});
  }
  std::filesystem::current_path(saved);
}

TEST_F(ScanTree, OnlyTickedTypes) {
  auto r = folder_scan::scan_files(platform::system_fs(), t.path("mv"), kMpg, true);
  EXPECT_EQ(r.rows, std::vector<std::string>{"Live/Sub/w.mpg"});
}

}  // namespace
