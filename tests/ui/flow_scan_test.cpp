// Folder choice and scan through the window: which files are listed, in
// which order and how, and which triggers rescan or change nothing.

#include <sys/stat.h>

#include <filesystem>

#include "tests/ui/flow_support.h"

namespace {

using flow_test::Rows;

class FlowScan : public flow_test::FlowTest {
 protected:
  // A listed and previewed state to compare against after a stop.
  struct Snapshot {
    Rows left, right, files, map;
    std::string status;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const { return {left(), right(), app->original_files, map_names(), status()}; }

  void list_and_preview(const std::string& folder) {
    scan(folder);
    app->rule_add_number.set(true);
    preview();
    ASSERT_FALSE(right().empty());
  }
};

TEST_F(FlowScan, TheLastExtensionDecidesInTopFolderMode) {
  for (const char* name : {"Song.MP4", "Song.mp4.mkv", "Song.mp4.part", ".mp4", "..mp4",
                           ".intro.avi", "a..mp4", "Song.", "Song", "Song.m4v",
                           "Song.M\u212AV" /* Kelvin sign */})
    tree.file(name);
  tree.dir("clip.mp4");  // a folder is no file

  scan(tree.root());
  EXPECT_EQ(left(), (Rows{".intro.avi", "a..mp4", "Song.M\u212AV", "Song.MP4", "Song.mp4.mkv"}));
  Rows expected_paths;
  for (const auto& row : left()) expected_paths.push_back(tree.root() + "/" + row);
  EXPECT_EQ(app->original_files, expected_paths);
  EXPECT_EQ(status(), "共扫描到 5 个视频文件");
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->rename_map.empty());
}

TEST_F(FlowScan, FileTypeBoxesRescanAndTheLastUntickedOneOnlySaysSo) {
  for (const char* name : {"a.mp4", "b.MKV", "c.avi", "d.mov"}) tree.file(name);
  scan(tree.root());
  ASSERT_EQ(left(), (Rows{"a.mp4", "b.MKV", "c.avi", "d.mov"}));

  struct Step {
    const char* box;
    Rows rows;
    std::string status;
  };
  const std::vector<Step> steps = {
      {"MP4", {"b.MKV", "c.avi", "d.mov"}, "共扫描到 3 个视频文件"},
      {"MKV", {"c.avi", "d.mov"}, "共扫描到 2 个视频文件"},
      {"MOV", {"c.avi"}, "共扫描到 1 个视频文件"},
  };
  for (const Step& s : steps) {
    invoke(ext_box(s.box));
    EXPECT_EQ(left(), s.rows) << s.box;
    EXPECT_EQ(status(), s.status) << s.box;
  }
  // Untick everything else: the last one only shows the message.
  for (const char* box : {"MPEG", "VOB", "MPG"}) invoke(ext_box(box));
  ASSERT_EQ(left(), (Rows{"c.avi"}));
  app->rule_add_number.set(true);
  preview();
  ASSERT_EQ(right(), (Rows{"00000001 - c.avi"}));
  invoke(ext_box("AVI"));
  EXPECT_EQ(status(), "请至少选择一个文件类型");
  EXPECT_EQ(left(), (Rows{"c.avi"}));
  EXPECT_EQ(right(), (Rows{"00000001 - c.avi"}));
  EXPECT_EQ(app->original_files, (Rows{full("c.avi")}));
  EXPECT_EQ(map_names(), (Rows{"00000001 - c.avi"}));
  // The list still previews; ticking a type again rescans and drops the preview.
  app->start_num_var.set(5);
  preview();
  EXPECT_EQ(right(), (Rows{"00000005 - c.avi"}));
  invoke(ext_box("MKV"));
  EXPECT_EQ(left(), (Rows{"b.MKV"}));
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->rename_map.empty());
}

TEST_F(FlowScan, WholeTreeOrderDisplayAndLinks) {
  for (const char* rel : {"(Live)/x.mp4", "A.mkv", "b.mp4", ".archive/d.avi", "2020/u.mp4",
                          "Live/y.MP4", "Live 2/v.vob", "Live/Sub/w.mpg", "alpha/c.mov",
                          "alpha/notes.txt"})
    tree.file(rel);
  tree.link(tree.path("alpha"), "folder.mp4");       // link to a folder: never entered or listed
  tree.link(tree.path("Live"), "alpha/back");         // a loop, too
  tree.link(tree.path("b.mp4"), "zz_link.mp4");       // link to a file: listed in both modes
  tree.link(tree.path("gone.mp4"), "zz_dangling.mp4");  // dangling: whole-tree mode only

  scan(tree.root(), false);
  EXPECT_EQ(left(), (Rows{"A.mkv", "b.mp4", "zz_link.mp4"}));

  invoke(app->cb_subfolders);  // ticks it and rescans
  ASSERT_TRUE(app->include_subfolders.get());
  const Rows rows = {"(Live)/x.mp4",   "A.mkv",      "b.mp4",        "zz_dangling.mp4",
                     "zz_link.mp4",    ".archive/d.avi", "2020/u.mp4", "Live/y.MP4",
                     "Live 2/v.vob",   "Live/Sub/w.mpg", "alpha/c.mov"};
  EXPECT_EQ(left(), rows);
  Rows paths;
  for (const auto& r : rows) paths.push_back(tree.root() + "/" + r);
  EXPECT_EQ(app->original_files, paths);
  EXPECT_EQ(status(), "共扫描到 11 个视频文件");

  invoke(app->cb_subfolders);  // back to the top folder
  EXPECT_EQ(left(), (Rows{"A.mkv", "b.mp4", "zz_link.mp4"}));
}

TEST_F(FlowScan, TheFolderTextIsTrimmedForTheScanOnly) {
  tree.file("sub/a.mp4");
  tree.file("b.avi");
  const std::string text = "  " + tree.root() + "\u3000\t";
  scan(text, true);
  EXPECT_EQ(app->original_files, (Rows{full("b.avi"), full("sub/a.mp4")}));
  EXPECT_EQ(left(), (Rows{"b.avi", "sub/a.mp4"}));
  EXPECT_EQ(tk::call({app->folder_entry, "get"}), text);
}

TEST_F(FlowScan, StopsBeforeScanningChangeNothing) {
  tree.file("keep/a.mp4");
  tree.file("other/b.mp4");
  tree.file("plain.mp4");
  list_and_preview(tree.path("keep"));
  const Snapshot before = snapshot();

  struct Case {
    std::string folder_text;
    std::string trigger;  // widget invoked
  };
  const std::vector<Case> cases = {
      {"", refresh_button},
      {"", app->cb_subfolders},
      {"", ext_box("MP4")},
      {"   ", ext_box("MKV")},  // not empty untrimmed: scans, and stops
      {"\u3000", refresh_button},
      {tree.path("missing"), refresh_button},
      {tree.path("plain.mp4"), refresh_button},  // a file
      {tree.path("keep/a.mp4/x"), app->cb_subfolders},
  };
  for (const Case& c : cases) {
    app->folder_path.set(c.folder_text);
    invoke(c.trigger);
    EXPECT_EQ(snapshot(), before) << '"' << c.folder_text << "\" " << c.trigger;
  }
  // The type boxes only changed their own tick.
  EXPECT_FALSE(app->ext_vars[4].second.get());  // mp4
  EXPECT_FALSE(app->ext_vars[2].second.get());  // mkv
  EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(FlowScan, ChooserTakesOnlyATitleAndCancelChangesNothing) {
  tree.file("mv/a.mp4");
  tree.file("mv/b.avi");
  app->folder_path.set("typed");
  invoke(browse_button);
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].proc, "tk_chooseDirectory");
  EXPECT_EQ(dialogs->calls[0].args, (Rows{"-title", "选择 QVX 文件所在文件夹"}));
  EXPECT_EQ(app->folder_path.get(), "typed");
  EXPECT_EQ(status(), "就绪");

  const std::string chosen = tree.root() + "//mv";  // kept as the chooser gave it
  dialogs->chosen_folders.push_back(chosen);
  invoke(browse_button);
  EXPECT_EQ(app->folder_path.get(), chosen);
  EXPECT_EQ(left(), (Rows{"a.mp4", "b.avi"}));
  EXPECT_EQ(app->original_files, (Rows{chosen + "/a.mp4", chosen + "/b.avi"}));
  EXPECT_EQ(status(), "共扫描到 2 个视频文件");
}

TEST_F(FlowScan, EveryScanThatRunsThroughDropsThePreview) {
  tree.file("mv/a.mp4");
  tree.dir("empty");
  list_and_preview(tree.path("mv"));
  refresh();
  EXPECT_EQ(left(), (Rows{"a.mp4"}));
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->rename_map.empty());
  EXPECT_EQ(status(), "共扫描到 1 个视频文件");

  preview();
  scan(tree.path("empty"));
  EXPECT_TRUE(left().empty());
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->original_files.empty());
  EXPECT_TRUE(app->rename_map.empty());
  EXPECT_EQ(status(), "共扫描到 0 个视频文件");
}

TEST_F(FlowScan, UnreadableFoldersInWholeTreeModeAreSkippedSilently) {
  for (const char* rel : {"a.mp4", "locked/b.mp4", "locked/deeper/c.mp4", "open/d.mp4"})
    tree.file(rel);
  ::chmod(tree.path("locked").c_str(), 0311);  // may be entered, not listed
  {
    flow_test::AsNobody nobody;
    scan(tree.root(), true);
  }
  EXPECT_EQ(left(), (Rows{"a.mp4", "open/d.mp4"}));
  EXPECT_EQ(status(), "共扫描到 2 个视频文件");

  // The scan folder itself: an empty list.
  {
    flow_test::AsNobody nobody;
    scan(tree.path("locked"), true);
  }
  EXPECT_TRUE(left().empty());
  EXPECT_EQ(status(), "共扫描到 0 个视频文件");
  ::chmod(tree.path("locked").c_str(), 0755);
}

TEST_F(FlowScan, AFailedTopFolderListingEmptiesOnlyTheFileList) {
  tree.file("mv/a.mp4");
  tree.file("mv/b.mp4");
  list_and_preview(tree.path("mv"));
  const Rows old_left = left(), old_right = right(), old_map = map_names();
  const std::string old_status = status();

  ::chmod(tree.path("mv").c_str(), 0311);
  {
    flow_test::AsNobody nobody;
    // The error is not caught: it ends the handler (and reaches the caller).
    EXPECT_THROW(tk::call({refresh_button, "invoke"}), tk::Error);
  }
  ::chmod(tree.path("mv").c_str(), 0755);
  ui_test::pump();
  EXPECT_TRUE(app->original_files.empty());
  EXPECT_EQ(left(), old_left);
  EXPECT_EQ(right(), old_right);
  EXPECT_EQ(map_names(), old_map);
  EXPECT_EQ(status(), old_status);

  // A rule change previews nothing; the button says nothing is listed.
  invoke(app->cb_clean_junk);
  EXPECT_EQ(right(), old_right);
  EXPECT_TRUE(dialogs->calls.empty());
  preview();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].option("-message"), "请先选择文件夹并刷新文件列表。");
  // The confirmation still works from the earlier map.
  dialogs->answers.push_back("no");
  confirm();
  ASSERT_EQ(dialogs->calls.size(), 2u);
  EXPECT_EQ(dialogs->calls[1].option("-message"), "即将重命名 2 个文件，是否继续？");
}

// The preview that a failed listing leaves still names the files it listed,
// and renames them.
TEST_F(FlowScan, AFailedTopFolderListingKeepsThePreviewsPaths) {
  tree.file("mv/a.mp4");
  tree.file("mv/b.mp4");
  list_and_preview(tree.path("mv"));
  ::chmod(tree.path("mv").c_str(), 0311);
  {
    flow_test::AsNobody nobody;
    EXPECT_THROW(tk::call({refresh_button, "invoke"}), tk::Error);
  }
  ::chmod(tree.path("mv").c_str(), 0755);
  ASSERT_EQ(app->rename_map.size(), 2u);
  EXPECT_EQ(app->rename_map[0].first, full("mv/a.mp4"));
  EXPECT_EQ(app->rename_map[1].first, full("mv/b.mp4"));
  dialogs->answers.push_back("yes");
  confirm();
  EXPECT_TRUE(std::filesystem::exists(full("mv/00000001 - a.mp4")));
  EXPECT_TRUE(std::filesystem::exists(full("mv/00000002 - b.mp4")));
}

}  // namespace
