// The confirmation through the window: the checks before the question, the
// question, renames on disk in list order (never replacing a file), the
// report and the closing rescan.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "tests/ui/flow_support.h"

namespace {

using flow_test::FlowSorvella;
using flow_test::Rows;

// Helpers for tests that set a rule, preview and then confirm. Answers are queued in
// dialogs->answers before the question appears, and the boxes shown are recorded in
// dialogs->calls, where the tests read them back.
class FlowConfirm : public flow_test::FlowTest {
 protected:
  void insert_at_front(const std::string& text) {
    app->rule_insert_char.set(true);
    app->insert_text.set(text);
    // Position 0 is before the first character, so "x" turns a.mp4 into xa.mp4.
    app->insert_pos_var.set(0);
  }
  void replace(const std::string& from, const std::string& to) {
    app->rule_replace_text.set(true);
    app->replace_from.set(from);
    app->replace_to.set(to);
  }
  // Confirms with "yes"; the report's text.
  std::string confirm_yes() {
    dialogs->answers.push_back("yes");
    const std::size_t before = dialogs->calls.size();
    confirm();
    const auto& calls = dialogs->calls;
    // A confirmed batch shows exactly two boxes, the question and the report. Any other number is
    // recorded as a failure, and the empty string returned then fails the caller's comparison too.
    // ASSERT macros cannot be used here because they need a function returning void.
    if (calls.size() != before + 2) {
      ADD_FAILURE() << "boxes shown: " << calls.size() - before;
      return "";
    }
    const auto& report = calls.back();
    // The message is compared with itself, so this checks the other options, their order and that
    // nothing extra such as -parent is passed. The wording is left to the caller.
    EXPECT_EQ(report.args, (Rows{"-icon", "info", "-type", "ok", "-title", "完成", "-message",
                                 report.option("-message")}));
    return report.option("-message");
  }
};

// The three checks run in a fixed order: a preview exists, no new name occurs twice, something
// changes. The "dup" case shows the order of the last two, since no rule is ticked and nothing
// would change, yet the warning about duplicates comes up.
TEST_F(FlowConfirm, ChecksComeBeforeAnyQuestion) {
  tree.file("none/a.mp4");
  tree.file("dup/x/春风.mp4");
  // The two files lie in different folders and could not collide on disk, but names are compared
  // without their folder and so count as duplicates.
  tree.file("dup/y/春风.mp4");
  for (int i = 0; i <= 10; ++i) {
    tree.file("many/x/" + std::to_string(i) + ".mp4");
    tree.file("many/y/" + std::to_string(i) + ".mp4");
  }
  struct Case {
    std::string folder;
    bool subfolders;
    bool previewed;
    std::string icon, title, message;
  };
  const std::vector<Case> cases = {
      {"none", false, false, "info", "提示", "请先点击「预览修改」查看效果。"},
      {"dup", true, true, "warning", "警告", "修改后存在重复文件名，请检查:\n  • 春风.mp4"},
      {"none", false, true, "info", "提示", "没有需要修改的文件名。"},
  };
  for (const Case& c : cases) {
    scan(tree.path(c.folder), c.subfolders);
    if (c.previewed) preview();
    // Boxes from the scan or the preview are dropped, so the one counted next comes from the
    // confirmation.
    dialogs->calls.clear();
    confirm();
    ASSERT_EQ(dialogs->calls.size(), 1u) << c.message;
    EXPECT_EQ(dialogs->calls[0].args, (Rows{"-icon", c.icon, "-type", "ok", "-title", c.title,
                                            "-message", c.message}));
  }
  EXPECT_EQ(names_in("dup/x"), (std::set<std::string>{"春风.mp4"}));
  EXPECT_EQ(names_in("dup/y"), (std::set<std::string>{"春风.mp4"}));

  // Eleven duplicated names: ten of them are shown.
  scan(tree.path("many"), true);
  preview();
  dialogs->calls.clear();
  confirm();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  const std::string text = dialogs->calls[0].option("-message");
  EXPECT_EQ(text.rfind("修改后存在重复文件名，请检查:\n  • ", 0), 0u) << text;
  // There is one line break before each bullet and none at the end, so ten breaks stand for ten
  // names out of the eleven from 0 to 10.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10);
  EXPECT_NE(text.back(), '\n');
}

TEST_F(FlowConfirm, AnsweringNoRenamesNothing) {
  tree.file("a.mp4");
  tree.file("b.mp4");
  scan(tree.root());
  app->rule_add_number.set(true);
  preview();
  const Rows shown = right();
  const std::string line = status();

  dialogs->answers.push_back("no");
  confirm();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].args, (Rows{"-icon", "question", "-type", "yesno", "-title", "确认修改",
                                          "-message", "即将重命名 2 个文件，是否继续？"}));
  EXPECT_EQ(names_in(), (std::set<std::string>{"a.mp4", "b.mp4"}));
  // After "no", the right list, the map and the status line stay as the preview left them, so the
  // user can confirm again without a new preview.
  EXPECT_EQ(right(), shown);
  EXPECT_EQ(map_names(), shown);
  EXPECT_EQ(status(), line);
}

TEST_F(FlowConfirm, ABatchRenamesReportsAndThenRescans) {
  // Each file holds its own old name as content, which later shows which file a new name belongs
  // to.
  for (const char* name : {"春风.mp4", "春雨.avi", "海边.mkv"}) tree.file(name, name);
  scan(tree.root());
  replace("春", "秋");
  preview();
  const std::string preview_line = status();

  Rows left_at_report;
  std::string status_at_report;
  // The callback runs while a box is open. It skips the question by its title and notes what the
  // window shows behind the report.
  dialogs->while_open = [&](const flow_test::Dialogs::Call& c) {
    if (c.option("-title") != "完成") return;
    left_at_report = left();
    status_at_report = status();
  };
  EXPECT_EQ(confirm_yes(), "成功重命名 2 个文件。");
  EXPECT_EQ(dialogs->calls[0].option("-message"), "即将重命名 2 个文件，是否继续？");
  // The rescan waits for the report to close.
  EXPECT_EQ(left_at_report, (Rows{"春雨.avi", "春风.mp4", "海边.mkv"}));
  EXPECT_EQ(status_at_report, preview_line);

  // Two of the three names contain the replaced character; the third is left alone and is not
  // counted in the report.
  EXPECT_EQ(names_in(), (std::set<std::string>{"秋风.mp4", "秋雨.avi", "海边.mkv"}));
  EXPECT_EQ(tree.read("秋风.mp4"), "春风.mp4");
  // The rescan sorts afresh, so the untouched file moves from last place to first.
  EXPECT_EQ(left(), (Rows{"海边.mkv", "秋雨.avi", "秋风.mp4"}));
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->rename_map.empty());
  EXPECT_EQ(status(), "共扫描到 3 个视频文件");

  dialogs->calls.clear();
  // The rescan has emptied the map, so confirming again gets no further than the first check.
  confirm();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].option("-message"), "请先点击「预览修改」查看效果。");
}

TEST_F(FlowConfirm, TheLatestPreviewIsWhatGetsRenamed) {
  tree.file("a.mp4");
  scan(tree.root());
  app->rule_add_number.set(true);
  preview();
  // With the cursor at the end, the key turns "1" into "17" and not "71".
  tk::call({app->start_num_spin, "icursor", "end"});
  ui_test::type_key(app->start_num_spin, "7");  // reruns nothing
  ASSERT_EQ(app->start_num_var.get(), 17);
  confirm_yes();
  // The number is still 1, because confirming uses the stored map and does not work the names out
  // again from the fields.
  EXPECT_EQ(names_in(), (std::set<std::string>{"00000001 - a.mp4"}));
}

TEST_F(FlowConfirm, RenamesRunInListOrderEachAgainstTheDiskAtItsTurn) {
  struct Case {
    const char* what;
    Rows files;
    std::string from, to;
    std::set<std::string> after;
    std::string report;
  };
  const std::vector<Case> cases = {
      {"chain, blocked first", {"ax.mp4", "axx.mp4"}, "x", "xx", {"ax.mp4", "axxxx.mp4"},
       "成功重命名 1 个文件。\n失败 1 个:\n  • ax.mp4 → axx.mp4 (目标文件已存在)\n"},
      {"chain, freed first", {"axy.mp4", "axyy.mp4"}, "xy", "x", {"ax.mp4", "axy.mp4"},
       "成功重命名 2 个文件。"},
      {"new names differing in case only", {"Ab.mp4", "aB.mp4"}, "A", "a", {"ab.mp4", "aB.mp4"},
       "成功重命名 1 个文件。"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so files left by an earlier one can neither be listed
    // nor block a target.
    const std::string dir = "case" + std::to_string(n++);
    for (const auto& f : c.files) tree.file(dir + "/" + f);
    scan(tree.path(dir));
    replace(c.from, c.to);
    preview();
    EXPECT_EQ(confirm_yes(), c.report) << c.what;
    EXPECT_EQ(names_in(dir), c.after) << c.what;
  }
}

TEST_F(FlowConfirm, SwappedNamesBothFail) {
  tree.file("a.mp4", "A");
  tree.file("b.mp4", "B");
  scan(tree.root());
  // No rule swaps two names; the map holds what such a preview would.
  app->rename_map = {{full("a.mp4"), "b.mp4"}, {full("b.mp4"), "a.mp4"}};
  EXPECT_EQ(confirm_yes(),
            "成功重命名 0 个文件。\n失败 2 个:\n  • a.mp4 → b.mp4 (目标文件已存在)\n"
            "  • b.mp4 → a.mp4 (目标文件已存在)\n");
  EXPECT_EQ(tree.read("a.mp4"), "A");
  EXPECT_EQ(tree.read("b.mp4"), "B");
}

TEST_F(FlowConfirm, AnExistingTargetIsNeverReplaced) {
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) tree.file(name, name);
  tree.dir("xa.mp4");                                  // a folder of that name
  tree.link(tree.path("nowhere.mp4"), "xb.mp4");       // a dangling link
  scan(tree.root());
  insert_at_front("x");
  preview();
  const std::string report = confirm_yes();

  const std::string head =
      "成功重命名 1 个文件。\n失败 2 个:\n  • a.mp4 → xa.mp4 (目标文件已存在)\n  • b.mp4 → xb.mp4 (";
  ASSERT_EQ(report.rfind(head, 0), 0u) << report;
  // The link does not count as existing: the rename is tried and refused
  // with the system's text.
  const std::string reason = report.substr(head.size(), report.size() - head.size() - 2);
  EXPECT_FALSE(reason.empty());
  EXPECT_NE(reason, "目标文件已存在");
  EXPECT_EQ(report.substr(report.size() - 2), ")\n");

  // A plain POSIX rename would have replaced the link without an error, so the link and its target
  // are checked as well as the report.
  EXPECT_TRUE(std::filesystem::is_symlink(tree.path("xb.mp4")));
  EXPECT_EQ(std::filesystem::read_symlink(tree.path("xb.mp4")), tree.path("nowhere.mp4"));
  EXPECT_EQ(tree.read("b.mp4"), "b.mp4");
  EXPECT_TRUE(std::filesystem::is_directory(tree.path("xa.mp4")));
  EXPECT_EQ(tree.read("a.mp4"), "a.mp4");
  EXPECT_EQ(tree.read("xc.mp4"), "c.mp4");
  // The folder xa.mp4 and the dangling link xb.mp4 are not listed, although their names end in a
  // video extension.
  EXPECT_EQ(left(), (Rows{"a.mp4", "b.mp4", "xc.mp4"}));
}

TEST_F(FlowConfirm, TheReportListsFiveFailuresAndCountsTheRest) {
  // Files 1 to 7 meet a folder with their new name and fail; only 8 is free. Five failures are
  // listed, and the last line counts the other 7 - 5 = 2.
  for (int i = 1; i <= 8; ++i) tree.file(std::to_string(i) + ".mp4");
  for (int i = 1; i <= 7; ++i) tree.dir("x" + std::to_string(i) + ".mp4");
  scan(tree.root());
  insert_at_front("x");
  preview();
  EXPECT_EQ(confirm_yes(),
            "成功重命名 1 个文件。\n失败 7 个:\n"
            "  • 1.mp4 → x1.mp4 (目标文件已存在)\n"
            "  • 2.mp4 → x2.mp4 (目标文件已存在)\n"
            "  • 3.mp4 → x3.mp4 (目标文件已存在)\n"
            "  • 4.mp4 → x4.mp4 (目标文件已存在)\n"
            "  • 5.mp4 → x5.mp4 (目标文件已存在)\n"
            "  ... 以及另外 2 个\n");
  EXPECT_EQ(left(), (Rows{"1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4", "6.mp4", "7.mp4", "x8.mp4"}));
  EXPECT_EQ(status(), "共扫描到 8 个视频文件");
}

TEST_F(FlowConfirm, WithoutARescanTheOldPreviewStaysForASecondTry) {
  tree.file("mv/a.mp4");
  tree.dir("mv/xa.mp4");
  scan(tree.path("mv"));
  insert_at_front("x");
  preview();
  const Rows shown = right();
  // No type ticked any more: the closing rescan only shows its message.
  for (const auto& [ext, var] : app->ext_vars) var.set(false);
  EXPECT_EQ(confirm_yes(), "成功重命名 0 个文件。\n失败 1 个:\n  • a.mp4 → xa.mp4 (目标文件已存在)\n");
  EXPECT_EQ(status(), "请至少选择一个文件类型");
  EXPECT_EQ(right(), shown);
  // Once the folder is gone, the same map is enough for the second attempt; no preview runs in
  // between.
  std::filesystem::remove(tree.path("mv/xa.mp4"));
  EXPECT_EQ(confirm_yes(), "成功重命名 1 个文件。");
  EXPECT_EQ(names_in("mv"), (std::set<std::string>{"xa.mp4"}));
}

}  // namespace
