// File names that must pass through the toolkit as they are: Tcl syntax,
// characters beyond the Basic Multilingual Plane, bytes that are not UTF-8.

#include <filesystem>

#include "tests/ui/flow_support.h"

namespace {

using flow_test::Rows;

// Nothing is added to the fixture; the class only gives these tests a suite name of their own.
class FlowNames : public flow_test::FlowTest {};

TEST_F(FlowNames, TclSyntaxAndEmojiAreListedPreviewedAndRenamedAsTheyAre) {
  // The names are written in the order the scan lists them, so they can be compared with the left
  // list directly.
  const Rows names = {"$HOME {x}.mkv", "a]; exec rm -rf ~ [b.mp4", "back\\slash \"q\" ;.mpg",
                      "x[set ::flow_pwned 1].avi", "x} [set ::flow_pwned 2] {y.mp4",
                      "🎵 晴天 [1080P].mp4"};
  for (const auto& n : names) tree.file(n, n);
  scan(tree.root());
  EXPECT_EQ(left(), names);

  app->rule_insert_char.set(true);
  app->insert_text.set("🎬");
  // The position counts characters, not bytes: the four-byte emoji that starts the last name is
  // one step, and the inserted one lands right after it.
  app->insert_pos_var.set(1);
  preview();
  const Rows renamed = {"$🎬HOME {x}.mkv", "a🎬]; exec rm -rf ~ [b.mp4",
                        "b🎬ack\\slash \"q\" ;.mpg", "x🎬[set ::flow_pwned 1].avi",
                        "x🎬} [set ::flow_pwned 2] {y.mp4", "🎵🎬 晴天 [1080P].mp4"};
  EXPECT_EQ(right(), renamed);
  EXPECT_EQ(map_names(), renamed);
  EXPECT_EQ(status(), "预览就绪 [插入「🎬」@1] — 共 6 个文件，其中 6 个文件名将变更");

  dialogs->answers.push_back("yes");
  confirm();
  ASSERT_EQ(dialogs->boxes().size(), 2u);
  EXPECT_EQ(dialogs->boxes()[1].option("-message"), "成功重命名 6 个文件。");
  EXPECT_EQ(left(), renamed);
  // Each file holds its old name, so this shows that every new name went to the right file.
  for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(tree.read(renamed[i]), names[i]);
  EXPECT_EQ(names_in().size(), names.size());
  // Had any name been run as a script, its set command would have created this variable.
  EXPECT_EQ(tk::call({"info", "exists", "::flow_pwned"}), "0");
}

TEST_F(FlowNames, BytesThatAreNotUtf8AreKept) {
  // The space and the dot end the two hex escapes, since neither is a hex digit. The file system
  // has to accept names with such bytes.
  const std::string odd = "caf\xE9 \xFF.mp4";  // Latin-1 and a stray byte
  tree.file(odd, "odd");
  tree.file("b.mp4");
  scan(tree.root());
  EXPECT_EQ(app->original_files, (Rows{full("b.mp4"), full(odd)}));
  // The list shows a replacement character for each bad byte.
  EXPECT_EQ(left(), (Rows{"b.mp4", "caf\uFFFD \uFFFD.mp4"}));

  app->rule_add_number.set(true);
  preview();
  // The map keeps the original bytes and only the list shows replacements. Renaming from the
  // displayed text would lose the bytes for good.
  EXPECT_EQ(map_names(), (Rows{"00000001 - b.mp4", "00000002 - " + odd}));
  EXPECT_EQ(right(), (Rows{"00000001 - b.mp4", "00000002 - caf\uFFFD \uFFFD.mp4"}));

  dialogs->answers.push_back("yes");
  confirm();
  ASSERT_EQ(dialogs->boxes().size(), 2u);
  EXPECT_EQ(dialogs->boxes()[1].option("-message"), "成功重命名 2 个文件。");
  EXPECT_EQ(names_in(), (std::set<std::string>{"00000001 - b.mp4", "00000002 - " + odd}));
  EXPECT_EQ(tree.read("00000002 - " + odd), "odd");
  EXPECT_EQ(app->original_files, (Rows{full("00000001 - b.mp4"), full("00000002 - " + odd)}));
}

}  // namespace
