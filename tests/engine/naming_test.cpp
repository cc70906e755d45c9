// The preview's pure naming: new names, changed count, summary, status text.

#include "app/engine/naming.h"
#include "platform/paths.h"
#include "tests/engine/escaped.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using engine_test::escaped;

using naming::Options;

std::vector<std::string> names(const naming::Preview& p) { return p.names; }

// The position is free text rather than an enum. Text that is neither NUMBER_FRONT nor NUMBER_BACK
// is accepted here and ends in no number being written, which the "中间" check below relies on.
Options only_number(long long start, std::string_view position) {
  Options o;
  o.rule_add_number = true;
  o.start_num = start;
  o.number_position = std::string(position);
  return o;
}

TEST(Preview, NumbersInFrontAndTheStatusLine) {
  const std::vector<std::string> files = {"/mv/春风.mp4", "/mv/海边.mkv"};
  naming::Preview p = naming::preview(files, only_number(1, naming::NUMBER_FRONT));
  EXPECT_EQ(names(p), (std::vector<std::string>{"00000001 - 春风.mp4", "00000002 - 海边.mkv"}));
  EXPECT_EQ(p.changed, 2u);
  EXPECT_EQ(p.summary, "添加编号");
  EXPECT_EQ(p.status, "预览就绪 [添加编号] — 共 2 个文件，其中 2 个文件名将变更");
}

// The count goes by place in the list and does not restart per folder: start 7 gives 7, 8 and then
// 9 for the file in /mv/sub. The number lands between the stem and the extension.
TEST(Preview, NumbersBehindRunThroughTheWholeList) {
  const std::vector<std::string> files = {"/mv/春风.mp4", "/mv/海边.mkv", "/mv/sub/x.avi"};
  naming::Preview p = naming::preview(files, only_number(7, naming::NUMBER_BACK));
  EXPECT_EQ(names(p), (std::vector<std::string>{"春风 - 00000007.mp4", "海边 - 00000008.mkv",
                                                "x - 00000009.avi"}));
}

// The text is start + index, padded with zeros to eight characters. The minus sign takes one of
// the eight, so -2 gives "-0000002", with seven digits. Longer numbers keep all their digits.
TEST(Preview, NumberTextIsPaddedSignedAndNeverCut) {
  struct Case {
    long long start;
    // The SIZE_MAX rows assume a 64-bit size_t: LLONG_MAX + SIZE_MAX is 27670116110564327422, and
    // LLONG_MIN + SIZE_MAX is 9223372036854775807. The first does not fit in 64 bits, so the sum
    // cannot be formed in a plain long long.
    std::size_t index;
    std::string text;
  } cases[] = {
      {1, 0, "00000001"},
      {99999999, 0, "99999999"},
      {99999999, 1, "100000000"},
      {-2, 0, "-0000002"},
      {-2, 1, "-0000001"},
      {-2, 2, "00000000"},
      {-2, 3, "00000001"},
      {0, 0, "00000000"},
      {-9999999, 0, "-9999999"},
      {-10000000, 0, "-10000000"},
      {LLONG_MAX, 0, "9223372036854775807"},
      {LLONG_MAX, 1, "9223372036854775808"},
      {LLONG_MIN, 0, "-9223372036854775808"},
      {LLONG_MIN, 1, "-9223372036854775807"},
      {LLONG_MAX, SIZE_MAX, "27670116110564327422"},
      {LLONG_MIN, SIZE_MAX, "9223372036854775807"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(naming::number_text(c.start, c.index), c.text) << c.start << " + " << c.index;

  // The same limits seen through a whole preview: crossing from 99999999 to 100000000 makes the
  // second number one digit wider, and the earlier one is not repadded to match.
  const std::vector<std::string> files = {"/mv/a.mp4", "/mv/b.mp4"};
  EXPECT_EQ(names(naming::preview(files, only_number(99999999, naming::NUMBER_FRONT))),
            (std::vector<std::string>{"99999999 - a.mp4", "100000000 - b.mp4"}));
  EXPECT_EQ(names(naming::preview(files, only_number(-2, naming::NUMBER_FRONT))),
            (std::vector<std::string>{"-0000002 - a.mp4", "-0000001 - b.mp4"}));
  // Neither position: no number at all.
  EXPECT_EQ(names(naming::preview(files, only_number(1, "中间"))),
            (std::vector<std::string>{"a.mp4", "b.mp4"}));
}

// A start beyond 64 bits is that number plus the index, exactly.
TEST(Preview, NumbersBeyondSixtyFourBits) {
  const auto big = [](std::string_view decimal) { return *text::BigInteger::from_decimal(decimal); };
  const std::vector<std::string> files = {"/mv/a.mp4", "/mv/b.mp4"};
  Options o = only_number(1, naming::NUMBER_FRONT);
  o.start_num = big("123456789012345678901");
  EXPECT_EQ(names(naming::preview(files, o)),
            (std::vector<std::string>{"123456789012345678901 - a.mp4", "123456789012345678902 - b.mp4"}));
  o.start_num = big("-100000000000000000000");
  o.number_position = std::string(naming::NUMBER_BACK);
  EXPECT_EQ(names(naming::preview(files, o)),
            (std::vector<std::string>{"a - -100000000000000000000.mp4", "b - -99999999999999999999.mp4"}));
  EXPECT_EQ(naming::number_text(big("99999999999999999999"), 1), "100000000000000000000");
  EXPECT_EQ(naming::number_text(big("-9223372036854775809"), 2), "-9223372036854775807");
}

// One row of the tables below: the file is a bare name without a folder, and new_name is the exact
// bytes expected back, extension included.
struct FileCase {
  Options options;
  std::string file;
  std::string new_name;
};

Options detect() {
  Options o;
  o.rule_detect_language = true;
  return o;
}
Options artist_title() {
  Options o;
  o.rule_artist_title = true;
  return o;
}
// The position counts characters from 0 and is clamped to the stem: for the two characters of 春风,
// 1 lands between them, 3 lands at the end and -5 at the front.
Options insert(long long pos, std::string text = "国漫") {
  Options o;
  o.rule_insert_char = true;
  o.insert_pos = pos;
  o.insert_text = std::move(text);
  return o;
}
// Removal is one pass from left to right that does not look back at what it joined: taking "ab"
// out of "aabb" leaves "ab". An empty text removes nothing.
Options remove(std::string text) {
  Options o;
  o.rule_remove_text = true;
  o.remove_text = std::move(text);
  return o;
}
Options replace(std::string from, std::string to) {
  Options o;
  o.rule_replace_text = true;
  o.replace_from = std::move(from);
  o.replace_to = std::move(to);
  return o;
}
// Takes a plain function pointer, so only lambdas without captures fit. The options arrive by
// value, so the change is made to a copy and the helpers can be nested freely.
Options with(Options o, void (*change)(Options&)) {
  change(o);
  return o;
}


void PrintTo(const FileCase& c, std::ostream* os) {
  const Options& o = c.options;
  *os << escaped(c.file) << (o.rule_artist_title ? " artist-title" : "")
      << (o.rule_title_artist ? " title-artist" : "") << (o.rule_detect_language ? " language" : "")
      << (o.rule_add_number ? " number " + o.start_num.decimal() : "");
  if (o.rule_insert_char) *os << " insert@" << o.insert_pos << ":" << escaped(o.insert_text);
  if (o.rule_remove_text) *os << " delete:" << escaped(o.remove_text);
  if (o.rule_replace_text)
    *os << " replace:" << escaped(o.replace_from) << ">" << escaped(o.replace_to);
}

// Several rows fix the order of the text rules. Insert runs before remove: 国漫春风 with 国漫 inserted
// at 3 becomes 国漫春国漫风, and removal then leaves 春风. Remove runs before replace: once 国漫 is gone,
// the replacement finds nothing, where the other order would give 动漫春风.
class NewName : public testing::TestWithParam<FileCase> {};

// Every row runs at index 3, so a row that adds numbers gets start_num + 3. The folder is glued on
// in front, so a row's file must not contain a separator.
TEST_P(NewName, FollowsTheRules) {
  const FileCase& c = GetParam();
  EXPECT_EQ(naming::new_file_name("/mv/" + c.file, 3, c.options), c.new_name)
      << testing::PrintToString(c.file);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Examples, NewName,
    testing::Values(
        FileCase{detect(), "张三-春风-粤语.mp4", "张三-春风 [粤语].mp4"},
        FileCase{detect(), "张三-春风-國語.mp4", "张三-春风 [國語].mp4"},
        FileCase{artist_title(), "张三-春风.mp4", "张三 - 春风 - 国语.mp4"},
        FileCase{detect(), "张三 国语 春风 粤语.mp4", "张三 国语 春风 [粤语].mp4"},
        FileCase{insert(3), "春风.mp4", "春风国漫.mp4"},
        FileCase{insert(1), "春风.mp4", "春国漫风.mp4"},
        FileCase{insert(-5), "春风.mp4", "国漫春风.mp4"},
        FileCase{with(insert(0), [](Options& o) { o.insert_pos = *text::BigInteger::from_decimal("123456789012345678901"); }),
                 "春风.mp4", "春风国漫.mp4"},
        FileCase{with(insert(9), [](Options& o) { o.insert_pos = *text::BigInteger::from_decimal("-123456789012345678901"); }),
                 "春风.mp4", "国漫春风.mp4"},
        FileCase{with(insert(3),
                      [](Options& o) {
                        o.rule_add_number = true;
                        o.start_num = -2;  // index 3: number 1
                      }),
                 "春风.mp4", "000国漫00001 - 春风.mp4"},
        FileCase{with(insert(3), [](Options& o) { o.rule_remove_text = true; }), "国漫春风.mp4",
                 "春风.mp4"},
        FileCase{with(remove("国漫"), [](Options& o) { o.rule_replace_text = true; }),
                 "国漫春风.mp4", "春风.mp4"},
        FileCase{remove("ab"), "aabb.mp4", "ab.mp4"},
        FileCase{replace("风", ""), "春风风.mp4", "春.mp4"},
        FileCase{insert(3, ""), "春风.mp4", "春风.mp4"},
        FileCase{remove(""), "春风.mp4", "春风.mp4"},
        FileCase{replace("", "动漫"), "春风.mp4", "春风.mp4"},
        FileCase{remove("春风"), "春风.mp4", ".mp4"},
        FileCase{remove("春风"), "春风.MP4", ".MP4"},
        FileCase{Options{}, "春风 .mp4", "春风.mp4"},
        FileCase{Options{}, "a.b.mp4", "a.b.mp4"}));
// clang-format on

// Beyond the worked examples: the keyword step, characters and bytes.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Edges, NewName,
    testing::Values(
        // The keyword goes with every touching run of blanks, dashes, dots, underscores.
        FileCase{detect(), "张三 ._-粤语-–— .春风.mp4", "张三 - 春风 [粤语].mp4"},
        FileCase{detect(), "粤语粤语张三.mp4", "张三 [粤语].mp4"},
        FileCase{detect(), "粤语.mp4", " [粤语].mp4"},
        FileCase{artist_title(), "张三-春风(粤语).mp4", "张三 - 春风 - 粤语.mp4"},
        FileCase{with(artist_title(), [](Options& o) { o.rule_detect_language = true; }),
                 "さくら - 春风.mp4", "さくら - 春风 - 日语.mp4"},
        FileCase{with(detect(), [](Options& o) { o.rule_title_artist = true; }),
                 "张三 - Spring Wind.mp4", "Spring Wind - 张三 - 英语.mp4"},
        FileCase{detect(), "\u3000粤语\u3000春风.mp4", "春风 [粤语].mp4"},
        FileCase{detect(), "\xFF-粤语-\xFF.mp4", "\xFF - \xFF [粤语].mp4"},
        FileCase{detect(), "\xFF.mp4", "\xFF.mp4"},
        // Lengths count characters: one for a non-BMP character, one for a bad byte.
        FileCase{insert(1, "X"), "😀春.mp4", "😀X春.mp4"},
        FileCase{insert(2, "X"), "\xE4\xB8春.mp4", "\xE4\xB8X春.mp4"},
        FileCase{insert(1, "X"), "\xFF春.mp4", "\xFFX春.mp4"},
        FileCase{insert(LLONG_MAX, "X"), "春风.mp4", "春风X.mp4"},
        FileCase{insert(LLONG_MIN, "X"), "春风.mp4", "X春风.mp4"},
        // Texts are found as whole characters only.
        FileCase{remove("\xB8\xAD"), "中文.mp4", "中文.mp4"},
        FileCase{remove("\xE4"), "\xE4x中.mp4", "x中.mp4"},
        FileCase{replace("\xFF", "-"), "a\xFF" "b\xFF.mp4", "a-b-.mp4"},
        FileCase{replace("$1", "\\0"), "a$1b.mp4", "a\\0b.mp4"},
        FileCase{replace("aa", "a"), "aaaa.mp4", "aa.mp4"},
        FileCase{replace("a", "aa"), "aXa.mp4", "aaXaa.mp4"}));
// clang-format on

TEST(Preview, NoRuleChangesNothingButOuterBlanks) {
  const std::vector<std::string> files = {"/mv/春风.mp4", "/mv/sub/海边.mkv", "/mv/a.b.avi"};
  naming::Preview p = naming::preview(files, Options{});
  EXPECT_EQ(names(p), (std::vector<std::string>{"春风.mp4", "海边.mkv", "a.b.avi"}));
  EXPECT_EQ(p.names.size(), 3u);
  EXPECT_EQ(p.changed, 0u);
  EXPECT_EQ(p.status, "预览就绪 [无规则] — 共 3 个文件，其中 0 个文件名将变更");

  const std::vector<std::string> blank = {"/mv/春风 .mp4"};
  EXPECT_EQ(naming::preview(blank, Options{}).changed, 1u);
}

// Replacement is case-sensitive, and so is the comparison behind the changed count: abc.mp4 to
// Abc.mp4 counts as a change, xyz.mp4 does not.
TEST(Preview, ACaseOnlyChangeCounts) {
  const std::vector<std::string> files = {"/mv/abc.mp4", "/mv/xyz.mp4"};
  naming::Preview p = naming::preview(files, replace("a", "A"));
  EXPECT_EQ(names(p), (std::vector<std::string>{"Abc.mp4", "xyz.mp4"}));
  EXPECT_EQ(p.changed, 1u);
}

TEST(Preview, EmptyListGivesAnEmptyRun) {
  naming::Preview p = naming::preview({}, Options{});
  EXPECT_TRUE(p.names.empty());
  EXPECT_EQ(p.status, "预览就绪 [无规则] — 共 0 个文件，其中 0 个文件名将变更");
}

// Split over threads, every name keeps its index: the running number, the
// order and the changed count are those of one thread.
TEST(Preview, ThreadsGiveTheResultOfOneThread) {
  std::vector<std::string> files;
  for (int i = 0; i < 5000; ++i)
    files.push_back("/mv/" + std::to_string(i % 7) + "/歌手" + std::to_string(i) +
                    (i % 3 ? "-春风 粤语 [1080P]" : " 春风") + (i % 2 ? ".mp4" : ".MKV"));
  Options o;
  o.rule_clean_junk = o.rule_remove_brackets = o.rule_artist_title = o.rule_add_number = true;
  o.rule_replace_text = true;
  o.replace_from = "春风";
  o.replace_to = "秋雨";
  o.start_num = 41;
  const naming::Preview one = naming::preview(files, o, 1);
  ASSERT_EQ(one.names.size(), files.size());
  EXPECT_EQ(one.names[4999], "00005040 - 歌手4999 - 秋雨 - 粤语.mp4");
  for (unsigned threads : {2u, 3u, 8u}) {
    const naming::Preview many = naming::preview(files, o, threads);
    EXPECT_EQ(many.names, one.names) << threads;
    EXPECT_EQ(many.changed, one.changed) << threads;
    EXPECT_EQ(many.status, one.status) << threads;
  }
}

TEST(Summary, LabelsInTheirOrderWithRawTexts) {
  Options all;
  all.rule_clean_junk = all.rule_remove_number = all.rule_remove_brackets = true;
  all.rule_artist_title = all.rule_title_artist = all.rule_add_number = true;
  all.rule_detect_language = all.rule_insert_char = all.rule_remove_text = true;
  all.rule_replace_text = true;
  EXPECT_EQ(naming::rule_summary(all),
            "清理杂乱字符 + 移除编号 + 移除括号 + 歌手 - 歌名 + 歌名 - 歌手 + 添加编号 + "
            "检测语种 + 插入「国漫」@3 + 删除「国漫」 + 替换「国漫」→「动漫」");
  EXPECT_EQ(naming::rule_summary(Options{}), "无规则");
  EXPECT_EQ(naming::rule_summary(insert(3, "")), "插入「」@3");
  EXPECT_EQ(naming::rule_summary(insert(-5, " a ")), "插入「 a 」@-5");  // raw, not clamped
  EXPECT_EQ(naming::rule_summary(insert(2)), "插入「国漫」@2");
  Options huge = insert(0);
  huge.insert_pos = *text::BigInteger::from_decimal("-123456789012345678901");
  EXPECT_EQ(naming::rule_summary(huge), "插入「国漫」@-123456789012345678901");
  EXPECT_EQ(naming::rule_summary(remove("")), "删除「」");
  EXPECT_EQ(naming::rule_summary(replace("", "动漫")), "替换「」→「动漫」");
  EXPECT_EQ(naming::rule_summary(replace("a", "")), "替换「a」→「」");
  Options two = detect();
  two.rule_clean_junk = true;
  EXPECT_EQ(naming::rule_summary(two), "清理杂乱字符 + 检测语种");
  EXPECT_EQ(naming::status_text("x", 12, 3), "预览就绪 [x] — 共 12 个文件，其中 3 个文件名将变更");
}

TEST(Preview, AnyBytesAtAllGiveANameWithTheExtension) {
  // A fixed seed with mt19937 and plain modulo gives the same names on every run and platform, so
  // a failure can be repeated.
  std::mt19937 rng(99);
  Options all;
  all.rule_clean_junk = all.rule_remove_number = all.rule_remove_brackets = true;
  all.rule_artist_title = all.rule_add_number = all.rule_detect_language = true;
  all.rule_insert_char = all.rule_remove_text = all.rule_replace_text = true;
  // Both texts are invalid UTF-8 on their own: \xE4 is a lead byte without its followers, and \xFF
  // never occurs in UTF-8. The text rules thus meet broken input from the options as well as from
  // the name.
  all.insert_text = "\xE4";
  all.remove_text = "\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string stem;
    for (int n = static_cast<int>(rng() % 40); n > 0; --n) stem += static_cast<char>(rng() % 256);
    // The x guarantees a character other than a dot before the last dot. Without it, an empty or
    // all-dots stem would give a name with no extension, and the check below would not hold.
    std::string path = "/mv/x" + stem + ".mp4";
    // A separator byte would turn part of the stem into a folder. A stem ending in one would leave
    // just ".mp4" as the file name, which has no extension.
    if (std::any_of(stem.begin(), stem.end(), paths::native::is_separator)) continue;
    std::string name = naming::new_file_name(path, 0, all);
    // Must come before the substr call, where size() - 4 would wrap around for a shorter name.
    // Exactly four is allowed, since the rules may empty the stem.
    ASSERT_GE(name.size(), 4u);
    ASSERT_EQ(name.substr(name.size() - 4), ".mp4") << testing::PrintToString(stem);
  }
}

TEST(Preview, LongAndBrokenNamesComeThrough) {
  // The long runs on both sides of the keyword would expose patterns that backtrack badly or hit a
  // match limit. Clean-up shortens the name to "粤语 - \xFF", the keyword step takes out 粤语 with its
  // dash, and the invalid byte survives as the whole stem before the tag is added.
  std::string stem(100000, ' ');
  stem += "粤语";
  stem += std::string(100000, '-');
  stem += "\xFF";
  const std::vector<std::string> files = {"/mv/" + stem + ".mp4"};
  Options o = detect();
  o.rule_clean_junk = o.rule_remove_number = o.rule_remove_brackets = true;
  naming::Preview p = naming::preview(files, o);
  EXPECT_EQ(names(p), (std::vector<std::string>{"\xFF [粤语].mp4"}));
}

}  // namespace
