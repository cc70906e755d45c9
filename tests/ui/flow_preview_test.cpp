// The preview through the window: what reruns it, what it shows, and a run
// stopped by an integer field that does not read.

#include <functional>

#include "tests/ui/flow_support.h"

namespace {

using flow_test::FlowSorvella;
using flow_test::Rows;

// Helpers for tests that set options, run the preview and read the right list, the map and the
// status line. Setting a variable from code does not rerun the preview, so the tests call
// preview(), send a key or event, or invoke a box.
class FlowPreview : public flow_test::FlowTest {
 protected:
  // Every option back at its start value.
  void reset_options() {
    // The list holds pointers so that the loop changes the app's own variables and not copies.
    for (const tk::BoolVar* v :
         {&app->rule_clean_junk, &app->rule_remove_number, &app->rule_remove_brackets,
          &app->rule_artist_title, &app->rule_title_artist, &app->rule_add_number,
          &app->rule_detect_language, &app->rule_insert_char, &app->rule_remove_text,
          &app->rule_replace_text})
      v->set(false);
    app->start_num_var.set(1);
    app->number_position.set("前面");
    app->insert_text.set("国漫");
    app->insert_pos_var.set(3);
    app->remove_text.set("国漫");
    app->replace_from.set("国漫");
    app->replace_to.set("动漫");
  }
  // Types one key at the end of a field: press and release, focus first.
  void type_at_end(const std::string& w, const std::string& keysym) {
    // Without this the key could land in the middle of the text already in the field.
    tk::call({w, "icursor", "end"});
    ui_test::type_key(w, keysym);
  }
};

// Each case sets up one rule, checks the names before, sends a single key to the rule's field and
// checks the names after. No preview() call follows the key, so a changed name proves that the key
// itself started the run.
TEST_F(FlowPreview, KeyReleaseInEachTextFieldRerunsIt) {
  tree.file("ab-cd.mp4");
  scan(tree.root());

  struct Case {
    const char* field;
    std::function<void(FlowSorvella&)> set;
    std::function<std::string(FlowSorvella&)> widget;
    const char* keysym;
    Rows before, after;
  };
  const std::vector<Case> cases = {
      {"insert text",
       [](FlowSorvella& a) {
         a.rule_insert_char.set(true);
         a.insert_text.set("");
         // Position 99 lies past the end of the name and is cut back to it, so the typed "x" is
         // appended: ab-cd becomes ab-cdx.
         a.insert_pos_var.set(99);
       },
       [](FlowSorvella& a) { return a.insert_text_entry; }, "x", {"ab-cd.mp4"}, {"ab-cdx.mp4"}},
      {"insert position (empty at first)",
       [](FlowSorvella& a) {
         a.rule_insert_char.set(true);
         a.insert_text.set("X");
         // The variable's own set() is given integers elsewhere, so the empty value is written
         // straight to the Tcl variable.
         tk::call({"set", a.insert_pos_var.name(), ""});
       },
       [](FlowSorvella& a) { return a.insert_pos_spin; }, "1", {}, {"aXb-cd.mp4"}},
      {"delete text",
       [](FlowSorvella& a) {
         a.rule_remove_text.set(true);
         a.remove_text.set("");
       },
       [](FlowSorvella& a) { return a.remove_text_entry; }, "b", {"ab-cd.mp4"}, {"a-cd.mp4"}},
      {"replace from",
       [](FlowSorvella& a) {
         a.rule_replace_text.set(true);
         a.replace_from.set("");
         a.replace_to.set("X");
       },
       [](FlowSorvella& a) { return a.replace_from_entry; }, "c", {"ab-cd.mp4"}, {"ab-Xd.mp4"}},
      {"replace to",
       [](FlowSorvella& a) {
         a.rule_replace_text.set(true);
         a.replace_from.set("d");
         a.replace_to.set("");
       },
       [](FlowSorvella& a) { return a.replace_to_entry; }, "z", {"ab-c.mp4"}, {"ab-cz.mp4"}},
  };
  for (const Case& c : cases) {
    // The cases tick one rule each; clearing the three first keeps a rule from carrying over into
    // the next case.
    for (const tk::BoolVar* v : {&app->rule_insert_char, &app->rule_remove_text, &app->rule_replace_text})
      v->set(false);
    c.set(*app);
    // An empty position cannot be read as an integer, so this preview throws and leaves the right
    // list empty. Typing "1" then makes the field readable and the names come back.
    if (c.before.empty()) EXPECT_THROW(preview(), tk::Error) << c.field;  // the empty position
    else preview();
    EXPECT_EQ(right(), c.before) << c.field;
    type_at_end(c.widget(*app), c.keysym);
    EXPECT_EQ(right(), c.after) << c.field;
  }

  // Any key reruns it, also one that types nothing.
  app->rule_replace_text.set(false);
  app->rule_remove_text.set(true);
  app->remove_text.set("b");
  preview();
  app->remove_text.set("c");
  // The text is now "c", but the list still shows the result for "b" until a key is released in
  // the field.
  EXPECT_EQ(right(), (Rows{"a-cd.mp4"}));
  ui_test::type_key(app->remove_text_entry, "Shift_L");
  EXPECT_EQ(right(), (Rows{"ab-d.mp4"}));
  EXPECT_EQ(status(), "预览就绪 [删除「c」] — 共 1 个文件，其中 1 个文件名将变更");
}

// The start number field differs from the other fields: typed digits wait for the next preview,
// while its arrows rerun it at once.
TEST_F(FlowPreview, TypingAStartNumberWaitsWhileArrowsAndPositionRerun) {
  tree.file("ab-cd.mp4");
  scan(tree.root());
  app->rule_add_number.set(true);
  preview();
  ASSERT_EQ(right(), (Rows{"00000001 - ab-cd.mp4"}));
  const std::string shown = status();

  type_at_end(app->start_num_spin, "5");
  EXPECT_EQ(app->start_num_var.get(), 15);
  EXPECT_EQ(right(), (Rows{"00000001 - ab-cd.mp4"}));
  EXPECT_EQ(status(), shown);
  preview();
  // Numbers are padded with zeros to eight digits, so 15 becomes 00000015.
  EXPECT_EQ(right(), (Rows{"00000015 - ab-cd.mp4"}));

  // This virtual event is what the arrows of a ttk spinbox act on; it raises the value by one and
  // runs the field's command.
  tk::call({"event", "generate", app->start_num_spin, "<<Increment>>"});
  ui_test::pump();
  EXPECT_EQ(right(), (Rows{"00000016 - ab-cd.mp4"}));

  tk::call({app->num_pos_combo, "current", 1});
  // Selecting an entry with "current" raises no event by itself, so the one a user's choice would
  // cause is sent by hand.
  tk::call({"event", "generate", app->num_pos_combo, "<<ComboboxSelected>>"});
  ui_test::pump();
  EXPECT_EQ(right(), (Rows{"ab-cd - 00000016.mp4"}));

  app->rule_add_number.set(false);
  app->rule_insert_char.set(true);
  app->insert_text.set("X");
  app->insert_pos_var.set(1);
  preview();
  ASSERT_EQ(right(), (Rows{"aXb-cd.mp4"}));
  tk::call({"event", "generate", app->insert_pos_spin, "<<Increment>>"});
  ui_test::pump();
  // The arrow moves the position from 1 to 2, and "X" now stands after "ab".
  EXPECT_EQ(right(), (Rows{"abX-cd.mp4"}));
  EXPECT_EQ(status(), "预览就绪 [插入「X」@2] — 共 1 个文件，其中 1 个文件名将变更");
}

TEST_F(FlowPreview, EachRuleBoxRerunsItWithItsLabel) {
  tree.file("a.mp4");
  scan(tree.root());
  const std::vector<std::pair<std::string, std::string>> boxes = {
      {app->cb_clean_junk, "清理杂乱字符"},     {app->cb_artist_title, "歌手 - 歌名"},
      {app->cb_title_artist, "歌名 - 歌手"},     {app->cb_remove_brackets, "移除括号"},
      {app->cb_detect_language, "检测语种"},     {app->cb_remove_number, "移除编号"},
      {app->cb_add_number, "添加编号"},          {app->cb_insert_char, "插入「国漫」@3"},
      {app->cb_remove_text, "删除「国漫」"},     {app->cb_replace_text, "替换「国漫」→「动漫」"},
  };
  for (const auto& [box, label] : boxes) {
    invoke(box);
    // Only the start of the line is compared, because the number of changed names depends on the
    // rule.
    EXPECT_EQ(status().rfind("预览就绪 [" + label + "] — 共 1 个文件，其中 ", 0), 0u) << status();
    // The second click unticks the box, so the next one is again tested alone.
    invoke(box);
    EXPECT_EQ(status(), "预览就绪 [无规则] — 共 1 个文件，其中 0 个文件名将变更") << label;
  }
  // All ticked: the summary keeps its own order, not that of the boxes.
  for (const auto& [box, label] : boxes) invoke(box);
  // The boxes were ticked in the order of the table, where the artist and title rules come second
  // and third; the summary puts removing numbers and brackets before them.
  EXPECT_EQ(status().rfind("预览就绪 [清理杂乱字符 + 移除编号 + 移除括号 + 歌手 - 歌名 + 歌名 - 歌手 + "
                           "添加编号 + 检测语种 + 插入「国漫」@3 + 删除「国漫」 + 替换「国漫」→「动漫」] — ",
                           0),
            0u)
      << status();
}

// With no files listed, the reruns started by boxes, keys and arrows end silently, while the
// preview button answers with a message. Neither changes the status line.
TEST_F(FlowPreview, WithoutListedFilesRulesDoNothingAndTheButtonSaysSo) {
  for (const std::string* box : {&app->cb_clean_junk, &app->cb_add_number, &app->cb_insert_char}) invoke(*box);
  ui_test::type_key(app->insert_text_entry, "x");
  tk::call({"event", "generate", app->insert_pos_spin, "<<Increment>>"});
  ui_test::pump();
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_EQ(status(), "就绪");

  preview();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  const auto& box = dialogs->calls[0];
  EXPECT_EQ(box.args, (Rows{"-icon", "info", "-type", "ok", "-title", "提示", "-message",
                            "请先选择文件夹并刷新文件列表。"}));  // no -parent
  EXPECT_EQ(status(), "就绪");
  EXPECT_TRUE(right().empty());
  EXPECT_TRUE(app->rename_map.empty());
}

TEST_F(FlowPreview, AnIntegerFieldThatDoesNotReadEndsTheRunWithoutAMessageBox) {
  tree.file("春风.mp4");
  tree.file("海边.mkv");
  scan(tree.root());

  // Fields of unticked rules are not read.
  tk::call({"set", app->start_num_var.name(), "abc"});
  tk::call({"set", app->insert_pos_var.name(), ""});
  preview();
  EXPECT_EQ(right(), (Rows{"春风.mp4", "海边.mkv"}));
  // Nor is the start number while neither number position applies.
  app->rule_add_number.set(true);
  // This text is neither of the two positions the rule knows, so no number is added. The "abc"
  // still in the start field does no harm, and the rule is named in the summary all the same.
  app->number_position.set("中间");
  preview();
  EXPECT_EQ(right(), (Rows{"春风.mp4", "海边.mkv"}));
  EXPECT_EQ(status(), "预览就绪 [添加编号] — 共 2 个文件，其中 0 个文件名将变更");
  app->rule_add_number.set(false);
  app->number_position.set("前面");

  // A decimal number is cut toward zero.
  app->rule_insert_char.set(true);
  app->insert_text.set("X");
  // 1.9 is read as 1 and 2.9 as 2, not rounded up to 2 and 3. The status line below shows the
  // value that was read.
  tk::call({"set", app->insert_pos_var.name(), "1.9"});
  preview();
  EXPECT_EQ(right(), (Rows{"春X风.mp4", "海X边.mkv"}));
  tk::call({"set", app->insert_pos_var.name(), "2.9"});
  preview();
  EXPECT_EQ(right(), (Rows{"春风X.mp4", "海边X.mkv"}));
  const std::string shown = status();
  EXPECT_EQ(shown, "预览就绪 [插入「X」@2] — 共 2 个文件，其中 2 个文件名将变更");

  struct Case {
    const char* what;
    std::function<void(FlowSorvella&)> set;
  };
  // The cases build on each other: the first leaves the insert position empty, the second repairs
  // it before it spoils the start number, and the third still has numbering ticked from the
  // second.
  const std::vector<Case> cases = {
      {"empty insert position",
       [](FlowSorvella& a) { tk::call({a.insert_pos_spin, "set", ""}); }},
      {"empty start number",
       [](FlowSorvella& a) {
         a.insert_pos_var.set(1);
         a.rule_add_number.set(true);
         tk::call({a.start_num_spin, "set", ""});
       }},
      {"text as start number", [](FlowSorvella& a) { tk::call({a.start_num_spin, "set", "x1"}); }},
  };
  for (const Case& c : cases) {
    c.set(*app);
    // The handler ends with the toolkit's error, which a click would send
    // to the standard error stream.
    EXPECT_THROW(preview(), tk::Error) << c.what;
    ui_test::pump();
    // A failed run has already emptied the right list and the map but has not reached the status
    // line, which keeps the text of the last good run. The left list is untouched.
    EXPECT_TRUE(right().empty()) << c.what;
    EXPECT_TRUE(app->rename_map.empty()) << c.what;
    EXPECT_EQ(status(), shown) << c.what;
    EXPECT_EQ(left(), (Rows{"春风.mp4", "海边.mkv"})) << c.what;
  }
  EXPECT_TRUE(dialogs->calls.empty());
  confirm();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  // The emptied map counts as no preview, so names from before the failure cannot be renamed by
  // mistake.
  EXPECT_EQ(dialogs->calls[0].option("-message"), "请先点击「预览修改」查看效果。");
}

TEST_F(FlowPreview, IntegerFieldsOfAnySizeRead) {
  tree.file("春风.mp4");
  tree.file("海边.mkv");
  scan(tree.root());

  app->rule_add_number.set(true);
  tk::call({app->start_num_spin, "set", "123456789012345678901"});
  preview();
  EXPECT_EQ(right(), (Rows{"123456789012345678901 - 春风.mp4", "123456789012345678902 - 海边.mkv"}));
  app->rule_add_number.set(false);

  // An insert position beyond 64 bits is clamped to the name, as the largest is.
  app->rule_insert_char.set(true);
  app->insert_text.set("X");
  for (const char* pos : {"99999999999999999999", "1e20"}) {
    tk::call({app->insert_pos_spin, "set", pos});
    preview();
    EXPECT_EQ(right(), (Rows{"春风X.mp4", "海边X.mkv"})) << pos;
  }
  EXPECT_EQ(status(), "预览就绪 [插入「X」@100000000000000000000] — 共 2 个文件，其中 2 个文件名将变更");
  tk::call({app->insert_pos_spin, "set", "-99999999999999999999"});
  preview();
  EXPECT_EQ(right(), (Rows{"X春风.mp4", "X海边.mkv"}));
  EXPECT_TRUE(dialogs->calls.empty());
}

// Every example gets a fresh folder and start options, and its expected names are compared with
// both the right list and the map, so what is shown and what would be renamed cannot drift apart.
TEST_F(FlowPreview, NamesFollowTheRulesAsTheUserSetsThem) {
  struct Example {
    Rows files;
    std::function<void(FlowSorvella&)> set;
    Rows names;
    std::string status;  // checked when given
  };
  const auto number = [](long long start, const char* position) {
    // The inner function copies its arguments because it runs long after the outer call has
    // returned.
    return [=](FlowSorvella& a) {
      a.rule_add_number.set(true);
      a.start_num_var.set(start);
      a.number_position.set(position);
    };
  };
  const auto insert = [](const char* text, long long pos) {
    return [=](FlowSorvella& a) {
      a.rule_insert_char.set(true);
      a.insert_text.set(text);
      a.insert_pos_var.set(pos);
    };
  };
  // Files are given in the order the scan lists them. Numbers are padded to eight places, with a
  // minus sign taking one of them: -2 gives -0000002, while 99999999 + 1 simply grows to nine
  // digits. Insert positions are held within the name, so 3 in a name of two characters means its
  // end and -5 its start.
  const std::vector<Example> examples = {
      {{"春风.mp4", "海边.mkv"}, number(1, "前面"), {"00000001 - 春风.mp4", "00000002 - 海边.mkv"},
       "预览就绪 [添加编号] — 共 2 个文件，其中 2 个文件名将变更"},
      {{"春风.mp4", "海边.mkv"}, number(7, "后面"), {"春风 - 00000007.mp4", "海边 - 00000008.mkv"}, ""},
      {{"春风.mp4", "海边.mkv"}, number(99999999, "前面"),
       {"99999999 - 春风.mp4", "100000000 - 海边.mkv"}, ""},
      {{"春风.mp4", "海边.mkv"}, number(-2, "前面"), {"-0000002 - 春风.mp4", "-0000001 - 海边.mkv"}, ""},
      {{"张三-春风-粤语.mp4"}, [](FlowSorvella& a) { a.rule_detect_language.set(true); },
       {"张三-春风 [粤语].mp4"}, "预览就绪 [检测语种] — 共 1 个文件，其中 1 个文件名将变更"},
      {{"张三-春风-國語.mp4"}, [](FlowSorvella& a) { a.rule_detect_language.set(true); },
       {"张三-春风 [國語].mp4"}, ""},
      {{"张三-国语-春风-粤语.mp4"}, [](FlowSorvella& a) { a.rule_detect_language.set(true); },
       {"张三-国语-春风 [粤语].mp4"}, ""},
      {{"张三-春风.mp4"}, [](FlowSorvella& a) { a.rule_artist_title.set(true); },
       {"张三 - 春风 - 国语.mp4"}, ""},
      {{"春风.mp4"}, insert("国漫", 3), {"春风国漫.mp4"}, ""},
      {{"春风.mp4"}, insert("国漫", 1), {"春国漫风.mp4"}, ""},
      {{"春风.mp4"}, insert("国漫", -5), {"国漫春风.mp4"}, ""},
      {{"春风.mp4"},
       [&](FlowSorvella& a) {
         // Numbering comes before inserting, so position 3 counts from the start of "00000001 -
         // 春风" and splits the number.
         number(1, "前面")(a);
         insert("国漫", 3)(a);
       },
       {"000国漫00001 - 春风.mp4"}, ""},
      {{"国漫春风.mp4"},
       [](FlowSorvella& a) {
         // Inserting comes before deleting: "国漫春风" first becomes "国漫春国漫风", and then both copies
         // are removed.
         a.rule_insert_char.set(true);
         a.rule_remove_text.set(true);
       },
       {"春风.mp4"}, ""},
      {{"国漫春风.mp4"},
       [](FlowSorvella& a) {
         // Deleting comes before replacing. The other way round, "国漫" would have become "动漫" and
         // stayed in the name.
         a.rule_remove_text.set(true);
         a.rule_replace_text.set(true);
       },
       {"春风.mp4"}, ""},
      {{"aabb.mp4"},
       [](FlowSorvella& a) {
         // One pass only: taking "ab" out of "aabb" leaves a new "ab", which is not removed again.
         a.rule_remove_text.set(true);
         a.remove_text.set("ab");
       },
       {"ab.mp4"}, ""},
      {{"banana.mp4"},
       [](FlowSorvella& a) {
         // Every occurrence is replaced, not just the first, and an empty replacement deletes it.
         a.rule_replace_text.set(true);
         a.replace_from.set("a");
         a.replace_to.set("");
       },
       {"bnn.mp4"}, ""},
      {{"春风.mp4"}, insert("", 3), {"春风.mp4"},
       "预览就绪 [插入「」@3] — 共 1 个文件，其中 0 个文件名将变更"},
      {{"春风.mp4"},
       [](FlowSorvella& a) {
         // An empty search text matches nothing and leaves the name alone, though both rules still
         // appear in the summary.
         a.rule_remove_text.set(true);
         a.remove_text.set("");
         a.rule_replace_text.set(true);
         a.replace_from.set("");
       },
       {"春风.mp4"}, "预览就绪 [删除「」 + 替换「」→「动漫」] — 共 1 个文件，其中 0 个文件名将变更"},
      {{"春风.mp4"},
       [](FlowSorvella& a) {
         // Rules work on the name without its extension, so a name can be emptied down to ".mp4".
         a.rule_remove_text.set(true);
         a.remove_text.set("春风");
       },
       {".mp4"}, ""},
      {{"a.b.mp4", "春风.MP4"}, number(1, "后面"), {"a.b - 00000001.mp4", "春风 - 00000002.MP4"}, ""},
      {{"abc.mp4"},
       [](FlowSorvella& a) {
         // A change of case alone counts as a changed name.
         a.rule_replace_text.set(true);
         a.replace_from.set("a");
         a.replace_to.set("A");
       },
       {"Abc.mp4"}, "预览就绪 [替换「a」→「A」] — 共 1 个文件，其中 1 个文件名将变更"},
      {{"a.mp4", "b.mp4", "c.mp4"}, [](FlowSorvella&) {}, {"a.mp4", "b.mp4", "c.mp4"},
       "预览就绪 [无规则] — 共 3 个文件，其中 0 个文件名将变更"},
      {{"春风 .mp4"}, [](FlowSorvella&) {}, {"春风.mp4"},
       "预览就绪 [无规则] — 共 1 个文件，其中 1 个文件名将变更"},
  };
  int n = 0;
  for (const Example& e : examples) {
    const std::string dir = "ex" + std::to_string(n++);
    for (const auto& f : e.files) tree.file(dir + "/" + f);
    // The options are reset before the example's own settings are applied, so the order of the
    // examples does not matter.
    reset_options();
    scan(tree.path(dir));
    ASSERT_EQ(left(), e.files) << dir;
    e.set(*app);
    preview();
    EXPECT_EQ(right(), e.names) << dir;
    EXPECT_EQ(map_names(), e.names) << dir;
    if (!e.status.empty()) {
      EXPECT_EQ(status(), e.status) << dir;
    }
    // Both sizes limit the loop, so a map of the wrong length is reported by the check above and
    // not read past its end.
    for (std::size_t i = 0; i < app->rename_map.size() && i < e.files.size(); ++i)
      EXPECT_EQ(app->rename_map[i].first, tree.path(dir + "/" + e.files[i]));
  }
}

// The left list shows paths relative to the chosen folder, the right one bare names. The numbering
// does not start again in a subfolder: from 9 it runs on to 10 and 11.
TEST_F(FlowPreview, TheRightListShowsNamesAloneAndNumbersRunAcrossFolders) {
  for (const char* rel : {"b.mp4", "live/a.mp4", "live/keep/c.avi"}) tree.file(rel);
  scan(tree.root(), true);
  ASSERT_EQ(left(), (Rows{"b.mp4", "live/a.mp4", "live/keep/c.avi"}));
  app->rule_add_number.set(true);
  app->start_num_var.set(9);
  preview();
  EXPECT_EQ(right(), (Rows{"00000009 - b.mp4", "00000010 - a.mp4", "00000011 - c.avi"}));
  ASSERT_EQ(app->rename_map.size(), 3u);
  // The right list drops the folder, so the full path kept in the map is what ties a new name to
  // its file.
  EXPECT_EQ(app->rename_map[2].first, full("live/keep/c.avi"));
  EXPECT_EQ(app->rename_map[2].second, "00000011 - c.avi");
}

}  // namespace
