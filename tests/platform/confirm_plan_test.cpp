// The confirmation: its checks and texts, and the renames on real folders.

#include "app/engine/confirm_plan.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "temp_tree.h"

namespace {

using confirm_plan::Failure;
using confirm_plan::Outcome;
using confirm_plan::RenameEntry;
using confirm_plan::Step;

// The preview's map views the listed paths; handed them before the list
// changes, it keeps them.
TEST(RenameMapTest, AViewingMapKeepsItsPathsWhenHandedThem) {
  std::vector<std::string> listed = {"/mv/a.mp4", "/mv/b.mp4"};
  confirm_plan::RenameMap map = confirm_plan::RenameMap::viewing(listed, {"x.mp4", "b.mp4"});
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(&map[0].first, &listed[0]);  // viewed, not copied
  std::vector<std::string> other = {"/elsewhere.mp4"};
  map.keep_paths(other);  // not the viewed list: nothing changes
  EXPECT_EQ(other.size(), 1u);
  map.keep_paths(listed);
  EXPECT_TRUE(listed.empty());
  listed = {"/mv/new.mp4"};
  EXPECT_EQ(map[0].first, "/mv/a.mp4");
  EXPECT_EQ(map[1].first, "/mv/b.mp4");
  EXPECT_EQ(confirm_plan::plan(map).changes, (std::vector<RenameEntry>{{"/mv/a.mp4", "x.mp4"}}));
  // Copies hold their own paths.
  const confirm_plan::RenameMap copy = map;
  map = {};
  EXPECT_EQ(copy[1].first, "/mv/b.mp4");
  EXPECT_EQ(copy[1].second, "b.mp4");
}

// An empty map has its own step, separate from nothing_to_change, which is for a map that has
// entries but whose names all stay the same.
TEST(Plan, EmptyMapAsksForAPreview) {
  confirm_plan::Plan p = confirm_plan::plan({});
  EXPECT_EQ(p.step, Step::nothing_previewed);
  EXPECT_EQ(p.title, "提示");
  EXPECT_EQ(p.text, "请先点击「预览修改」查看效果。");
}

// Duplicates are sought among the new names alone, ignoring the folder, and before unchanged
// entries are dropped. Both 春风.mp4 entries keep their names and still clash. The third entry is a
// real change, yet the change list stays empty, so a caller gets nothing to rename.
TEST(Plan, SameNewNameInTwoFoldersIsADuplicateEvenUnchanged) {
  std::vector<RenameEntry> map = {{"/mv/a/春风.mp4", "春风.mp4"},
                                  {"/mv/b/春风.mp4", "春风.mp4"},
                                  {"/mv/c.mp4", "d.mp4"}};
  confirm_plan::Plan p = confirm_plan::plan(map);
  EXPECT_EQ(p.step, Step::duplicates);
  EXPECT_EQ(p.title, "警告");
  EXPECT_EQ(p.text, "修改后存在重复文件名，请检查:\n  • 春风.mp4");
  EXPECT_TRUE(p.changes.empty());
}

// Twelve names used three times each make 36 entries. A name is listed once however often it
// repeats, in the order of the map, and the list stops after n9 with no line for the remaining
// two.
TEST(Plan, WarningNamesAtMostTenDuplicates) {
  std::vector<RenameEntry> map;
  for (int i = 0; i < 12; ++i)
    for (int copy = 0; copy < 3; ++copy)
      map.push_back({"/mv/" + std::to_string(copy) + "/" + std::to_string(i),
                     "n" + std::to_string(i) + ".mp4"});
  std::string text = confirm_plan::plan(map).text;
  std::string expected = "修改后存在重复文件名，请检查:\n";
  // The heading already ends with a line break, so the break goes before each later name and none
  // follows the last one.
  for (int i = 0; i < 10; ++i) expected += (i ? "\n  • n" : "  • n") + std::to_string(i) + ".mp4";
  EXPECT_EQ(text, expected);
}

// New names are compared with their case, so these two may coexist in the plan, and both count as
// changes.
TEST(Plan, NamesDifferingInCaseAreNoDuplicates) {
  std::vector<RenameEntry> map = {{"/mv/x.mp4", "abc.mp4"}, {"/mv/y.mp4", "ABC.mp4"}};
  confirm_plan::Plan p = confirm_plan::plan(map);
  EXPECT_EQ(p.step, Step::ask);
  EXPECT_EQ(p.title, "确认修改");
  EXPECT_EQ(p.text, "即将重命名 2 个文件，是否继续？");
  EXPECT_EQ(p.changes, map);
}

// An entry is a change when its new name differs from the last part of its path. Here a.mp4 and
// sub/b.mp4 drop out, which leaves the second and fourth entries and the count of 2 in the
// question.
TEST(Plan, ChangeListKeepsOnlyChangedNamesInMapOrder) {
  std::vector<RenameEntry> map = {{"/mv/a.mp4", "a.mp4"},
                                  {"/mv/c.mp4", "C.mp4"},  // case alone is a change
                                  {"/mv/sub/b.mp4", "b.mp4"},
                                  {"/mv/d.mp4", "e.mp4"}};
  confirm_plan::Plan p = confirm_plan::plan(map);
  EXPECT_EQ(p.step, Step::ask);
  EXPECT_EQ(p.changes, (std::vector<RenameEntry>{map[1], map[3]}));
  EXPECT_EQ(p.text, "即将重命名 2 个文件，是否继续？");

  std::vector<RenameEntry> unchanged = {map[0], map[2]};
  confirm_plan::Plan none = confirm_plan::plan(unchanged);
  EXPECT_EQ(none.step, Step::nothing_to_change);
  EXPECT_EQ(none.title, "提示");
  EXPECT_EQ(none.text, "没有需要修改的文件名。");
}

// Without failures the text is one line with no break at its end. With failures, every line ends
// in a break, including the last.
TEST(ReportText, CountsAndFirstFiveFailures) {
  auto failures = [](int n) {
    std::vector<Failure> f;
    for (int i = 1; i <= n; ++i)
      f.push_back({"f" + std::to_string(i) + ".mp4", "g" + std::to_string(i) + ".mp4", "目标文件已存在"});
    return f;
  };
  auto line = [](int i) {
    return "  • f" + std::to_string(i) + ".mp4 → g" + std::to_string(i) + ".mp4 (目标文件已存在)\n";
  };
  EXPECT_EQ(confirm_plan::report_text({3, {}}), "成功重命名 3 个文件。");
  EXPECT_EQ(confirm_plan::report_text({1, failures(2)}),
            "成功重命名 1 个文件。\n失败 2 个:\n" + line(1) + line(2));
  EXPECT_EQ(confirm_plan::report_text({0, failures(5)}),
            "成功重命名 0 个文件。\n失败 5 个:\n" + line(1) + line(2) + line(3) + line(4) + line(5));
  // Seven failures show five lines, and the remainder is 7 - 5 = 2. With exactly five, as above,
  // there is no remainder line.
  EXPECT_EQ(confirm_plan::report_text({0, failures(7)}),
            "成功重命名 0 个文件。\n失败 7 个:\n" + line(1) + line(2) + line(3) + line(4) + line(5) +
                "  ... 以及另外 2 个\n");
}

// ---- renames on disk ----

std::string err(int e) { return std::strerror(e); }

class Renames : public ::testing::Test {
 protected:
  // Pairs the full old path with a bare new name, the same shape plan() takes and returns; the
  // folder comes from the old path alone.
  RenameEntry entry(std::string_view old_name, std::string_view new_name) {
    return {t.path(old_name), std::string(new_name)};
  }
  Outcome run(std::vector<RenameEntry> changes) {
    return confirm_plan::rename_all(platform::system_fs(), changes);
  }
  TempTree t;
};

// Entries are carried out strictly in list order, with no sorting and no second try. Going
// forward, a.mp4 is blocked because b.mp4 has not moved yet, and then b.mp4 moves to c.mp4.
// Reversed, b.mp4 frees its name first and both succeed.
TEST_F(Renames, ChainFailsInListOrderAndSucceedsReversed) {
  t.file("a.mp4", "A");
  t.file("b.mp4", "B");
  Outcome forward = run({entry("a.mp4", "b.mp4"), entry("b.mp4", "c.mp4")});
  EXPECT_EQ(forward.success, 1u);
  ASSERT_EQ(forward.failed.size(), 1u);
  EXPECT_EQ(forward.failed[0].name, "a.mp4");
  EXPECT_EQ(forward.failed[0].new_name, "b.mp4");
  EXPECT_EQ(forward.failed[0].reason, "目标文件已存在");
  EXPECT_EQ(t.read("a.mp4"), "A");
  EXPECT_EQ(t.read("c.mp4"), "B");

  // The forward run has already changed the first tree, so the reversed list needs a fresh one.
  TempTree u;
  u.file("a.mp4", "A");
  u.file("b.mp4", "B");
  Outcome reversed = confirm_plan::rename_all(
      platform::system_fs(),
      std::vector<RenameEntry>{{u.path("b.mp4"), "c.mp4"}, {u.path("a.mp4"), "b.mp4"}});
  EXPECT_EQ(reversed.success, 2u);
  EXPECT_TRUE(reversed.failed.empty());
  EXPECT_EQ(u.read("b.mp4"), "A");
  EXPECT_EQ(u.read("c.mp4"), "B");
}

// No temporary name is used to resolve a swap: each entry finds its target taken, and both files
// stay as they were.
TEST_F(Renames, SwapFailsBothWays) {
  t.file("a.mp4", "A");
  t.file("b.mp4", "B");
  Outcome o = run({entry("a.mp4", "b.mp4"), entry("b.mp4", "a.mp4")});
  EXPECT_EQ(o.success, 0u);
  ASSERT_EQ(o.failed.size(), 2u);
  for (const Failure& f : o.failed) EXPECT_EQ(f.reason, "目标文件已存在");
  EXPECT_EQ(t.read("a.mp4"), "A");
  EXPECT_EQ(t.read("b.mp4"), "B");
}

// One source appears in three entries. The first two fail and must leave it in place, or the third
// could not move it to free.mp4. A folder blocks the name just as a file does.
TEST_F(Renames, ExistingFileOrFolderBlocksTheRename) {
  t.file("sub/a.mp4", "A");
  t.file("sub/taken.mp4", "T");
  t.dir("sub/Folder");
  Outcome o = run({entry("sub/a.mp4", "taken.mp4"), entry("sub/a.mp4", "Folder"),
                   entry("sub/a.mp4", "free.mp4")});
  EXPECT_EQ(o.success, 1u);
  ASSERT_EQ(o.failed.size(), 2u);
  EXPECT_EQ(o.failed[0].reason, "目标文件已存在");
  EXPECT_EQ(o.failed[1].reason, "目标文件已存在");
  EXPECT_EQ(t.read("sub/taken.mp4"), "T");
  EXPECT_EQ(t.read("sub/free.mp4"), "A");
}

// The target is free, so the existence test passes and the refusal comes from the rename itself;
// its reason is the system's text, not the fixed message. The next entry is still carried out.
TEST_F(Renames, SystemRefusalGivesTheSystemText) {
  t.file("x.mp4");
  Outcome o = run({entry("gone.mp4", "new.mp4"), entry("x.mp4", "y.mp4")});
  EXPECT_EQ(o.success, 1u);
  ASSERT_EQ(o.failed.size(), 1u);
  EXPECT_EQ(o.failed[0].reason, err(ENOENT));
  EXPECT_FALSE(t.present("new.mp4"));
}

// Both targets lie in folders that exist, so simply joining the new name to the folder would let
// the renames succeed and move the file elsewhere. The names are refused instead, and the file
// stays put.
TEST_F(Renames, NewNameThatWouldLeaveTheFolderIsRefused) {
  t.file("mv/a.mp4", "A");
  t.dir("mv/sub");
  Outcome o = run({entry("mv/a.mp4", "sub/a.mp4"), entry("mv/a.mp4", "../a.mp4")});
  EXPECT_EQ(o.success, 0u);
  ASSERT_EQ(o.failed.size(), 2u);
  for (const Failure& f : o.failed) EXPECT_EQ(f.reason, platform::invalid_name_error());
  EXPECT_EQ(t.read("mv/a.mp4"), "A");
  EXPECT_FALSE(t.present("mv/sub/a.mp4"));
  EXPECT_FALSE(t.present("a.mp4"));
}

// The bytes \xff and \xfe never occur in UTF-8, so any conversion on the way to the system would
// change or reject these names.
TEST_F(Renames, NonUtf8NamesKeepTheirBytes) {
  t.file("\xff old.mp4", "X");
  Outcome o = run({entry("\xff old.mp4", "\xfe new.mp4")});
  EXPECT_EQ(o.success, 1u);
  EXPECT_EQ(platform::list_dir(t.root()), std::vector<std::string>{"\xfe new.mp4"});
  EXPECT_EQ(t.read("\xfe new.mp4"), "X");
}

// The real file system, except that a file appears at the target right
// after the existence test has found none.
class RacingFs : public platform::SystemFileSystem {
 public:
  // The answer is taken before the file is created, so it is out of date when the caller gets it.
  // The temporary stream closes at the end of its statement, which means the content is on disk
  // before the rename is tried.
  bool exists(std::string_view path) override {
    bool there = platform::SystemFileSystem::exists(path);
    std::ofstream(std::string(path), std::ios::binary) << "intruder";
    return there;
  }
};

// The existence test reported a free name, so only the rename's own refusal to replace can protect
// the new file. That is why the reason is the system's EEXIST text and not 目标文件已存在.
TEST_F(Renames, TargetAppearingAfterTheTestIsNotReplaced) {
  t.file("a.mp4", "A");
  RacingFs fs;
  Outcome o = confirm_plan::rename_all(fs, std::vector<RenameEntry>{entry("a.mp4", "b.mp4")});
  EXPECT_EQ(o.success, 0u);
  ASSERT_EQ(o.failed.size(), 1u);
  EXPECT_EQ(o.failed[0].reason, err(EEXIST));
  EXPECT_EQ(t.read("b.mp4"), "intruder");
  EXPECT_EQ(t.read("a.mp4"), "A");
}

// Seven entries run into existing targets and an eighth succeeds, so the counts read 1 and 7. The
// report names f0 to f4 and sums up f5 and f6 as the other 2.
TEST_F(Renames, SevenFailuresReportFiveAndTheRest) {
  std::vector<RenameEntry> changes;
  for (int i = 0; i < 7; ++i) {
    std::string n = std::to_string(i);
    t.file("f" + n + ".mp4");
    t.file("g" + n + ".mp4");
    changes.push_back(entry("f" + n + ".mp4", "g" + n + ".mp4"));
  }
  t.file("ok.mp4");
  changes.push_back(entry("ok.mp4", "fine.mp4"));
  Outcome o = run(changes);
  EXPECT_EQ(o.success, 1u);
  std::string report = confirm_plan::report_text(o);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(report.rfind("成功重命名 1 个文件。\n失败 7 个:\n  • f0.mp4 → g0.mp4 (目标文件已存在)\n", 0), 0u);
  EXPECT_NE(report.find("  • f4.mp4 → g4.mp4 (目标文件已存在)\n  ... 以及另外 2 个\n"), std::string::npos);
  EXPECT_EQ(report.find("f5.mp4"), std::string::npos);
}

}  // namespace
