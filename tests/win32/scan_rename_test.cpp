// The scan and the confirmed renames of the pure core, over the Windows file
// system: backslash rows, extensions in any case, wide names, and a target
// that exists in another letter case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/engine/confirm_plan.h"
#include "app/engine/folder_scan.h"
#include "win_tree.h"

using wintest::system_text;
using wintest::Tree;

namespace {

// Written in lower case and without the dot, yet they must also match b.MKV and y.MP4.
const std::vector<std::string> kVideo = {"mp4", "mkv"};

class WinScanTree : public ::testing::Test {
 protected:
  void SetUp() override {
    t.file("mv\\春风 \xF0\x9F\x8E\xB5.mp4", "spring");
    t.file("mv\\b.MKV", "b");
    t.file("mv\\taken.mp4", "taken");
    t.file("mv\\notes.txt");
    t.file("mv\\(Live)\\x.mp4", "x");
    t.file("mv\\Live\\y.MP4", "y");
    t.file("mv\\Live\\Sub\\w.mp4", "w");
  }
  Tree t;
};

TEST_F(WinScanTree, WholeTreeRowsAreRelativeWithBackslashes) {
  std::string folder = t.path("mv");
  folder_scan::ScanResult r = folder_scan::scan_files(platform::system_fs(), folder, kVideo, true);
  // The order is part of the check and is not a plain sort of the paths: "(Live)" comes before the
  // top folder's own files and "Live" after them. notes.txt has no listed extension and gives no
  // row.
  const std::vector<std::string> rows = {"(Live)\\x.mp4", "b.MKV", "taken.mp4", "春风 \xF0\x9F\x8E\xB5.mp4",
                                         "Live\\y.MP4", "Live\\Sub\\w.mp4"};
  EXPECT_EQ(r.rows, rows);
  ASSERT_EQ(r.paths.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(r.paths[i], folder + "\\" + rows[i]);

  // Without sub-folders only the top's three videos remain, and the backslash already at the end
  // of the folder must not be doubled in the paths.
  folder_scan::ScanResult top = folder_scan::scan_files(platform::system_fs(), folder + "\\", kVideo, false);
  EXPECT_EQ(top.rows, (std::vector<std::string>{"b.MKV", "taken.mp4", "春风 \xF0\x9F\x8E\xB5.mp4"}));
  EXPECT_EQ(top.paths.front(), folder + "\\b.MKV");
}

TEST_F(WinScanTree, RenamesNeverReplaceAndReportEachFailure) {
  const std::vector<confirm_plan::RenameEntry> changes = {
      {t.path("mv\\春风 \xF0\x9F\x8E\xB5.mp4"), "春风 (MV).mp4"},
      {t.path("mv\\b.MKV"), "TAKEN.mp4"},  // the file system ignores letter case
      {t.path("mv\\Live\\y.MP4"), "sub\\y.mp4"},
      {t.path("mv\\Live\\Sub\\w.mp4"), "张三 - 歌.mp4"},
  };
  // A failure does not stop the run: the second and third entries fail and the fourth is still
  // renamed.
  confirm_plan::Outcome o = confirm_plan::rename_all(platform::system_fs(), changes);
  EXPECT_EQ(o.success, 2u);
  ASSERT_EQ(o.failed.size(), 2u);
  EXPECT_EQ(o.failed[0].name, "b.MKV");
  EXPECT_EQ(o.failed[0].reason, confirm_plan::kTargetExists);
  EXPECT_EQ(o.failed[1].name, "y.MP4");
  // Live\Sub exists and matches "sub" without regard to case, so a plain move could succeed. The
  // new name must be refused for its separator, leaving y.MP4 in its folder.
  EXPECT_EQ(o.failed[1].reason, system_text(ERROR_INVALID_NAME));

  EXPECT_EQ(t.read("mv\\春风 (MV).mp4"), "spring");
  EXPECT_EQ(t.read("mv\\春风 \xF0\x9F\x8E\xB5.mp4"), "<none>");
  EXPECT_EQ(t.read("mv\\b.MKV"), "b");
  EXPECT_EQ(t.read("mv\\taken.mp4"), "taken");
  EXPECT_EQ(t.read("mv\\Live\\y.MP4"), "y");
  EXPECT_EQ(t.read("mv\\Live\\Sub\\张三 - 歌.mp4"), "w");
}

}  // namespace
