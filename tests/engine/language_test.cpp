// _extract_language and _detect_language.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/sorvella.h"

namespace {

struct Case {
  std::string text;
  std::string result;
};

TEST(ExtractLanguage, FirstKeywordInListOrder) {
  const Case cases[] = {
      {"张三 - 春风 (粤语)", "粤语"},
      {"春风(國語)", "國語"},
      {"张三 - 春风 国语 粤语", "粤语"},
      {"张三 - 春风 台语", "台语"},
      {"张三 - 春风 臺語版", "臺語"},
      {"张三 - 春风", ""},
      {"", ""},
      // Every keyword, alone and glued into a word.
      {"闽南语", "闽南语"},
      {"閩南語", "閩南語"},
      {"客家话", "客家话"},
      {"客家話", "客家話"},
      {"粵語", "粵語"},
      {"国语歌", "国语"},
      {"英语MV", "英语"},
      {"英語", "英語"},
      {"日语", "日语"},
      {"日語", "日語"},
      {"韩语", "韩语"},
      {"韓語", "韓語"},
      // 闽南语 comes before 国语 and 台语 in the list.
      {"台语 国语 闽南语", "闽南语"},
      // No folding between scripts or forms.
      {"粤話", ""},
      {"語", ""},
      {"国 语", ""},
      // Bytes that only look like part of a keyword.
      {"\xE7\xB2\xA4\xFF\xE8\xAF\xAD", ""},
      {"\xE7\xB2\xE7\xB2\xA4\xE8\xAF\xAD", "粤语"},
      {"\xFF粤语\xFF", "粤语"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sorvella::_extract_language(c.text), c.result) << testing::PrintToString(c.text);
}

std::string mix(int ideographs, int latin) {
  std::string s;
  for (int i = 0; i < ideographs; ++i) s += "春";
  s += " - ";
  s += std::string(static_cast<std::size_t>(latin), 'a');
  return s;
}

TEST(DetectLanguage, ByTheCharactersOfTheText) {
  const Case cases[] = {
      {"", ""},
      {"さくら", "日语"},
      {"张三・春风", "日语"},  // katakana middle dot U+30FB
      {"ｻｸﾗ", "日语"},         // halfwidth katakana
      {"\u30FC", "日语"},      // long-vowel mark
      {"사랑해 さくら", "日语"},
      {"사랑해", "韩语"},
      {"東京", "国语"},
      {"张三 - 春风", "国语"},
      {"张三 - Spring Wind", "英语"},
      {mix(3, 7), "国语"},
      {mix(3, 8), "英语"},
      {mix(27, 63), "英语"},
      {"Café", "英语"},
      {"ＡＢＣ", ""},
      {"123 - !?", ""},
      {"\u3400\u4DBF", ""},  // extension A
      {"𠀀𠀁", ""},          // extension B, outside the BMP
      {"\uF900", ""},        // compatibility ideograph
      {"一\u9FFF", "国语"},  // the block's first and last code points
      {"\u4DFF", ""},
      {"\uA000", ""},
      {"\uAC00\uD7AF", "韩语"},
      {"\uD7B0", ""},
      {"\u3040\u309F\u30A0\u30FF\uFF66\uFF9F", "日语"},
      {"\uFF65", ""},
      {"😀 Song", "英语"},
      {"\xFF\xFE", ""},
      {"\xE3\x81", ""},     // a truncated kana is no kana
      {"a\xFF春", "国语"},  // 1 of 2 Latin
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sorvella::_detect_language(c.text), c.result) << testing::PrintToString(c.text);
}

// Exactly seventy per cent Latin counts as more where meaningful x 0.7 in
// double precision falls just below the whole number.
TEST(DetectLanguage, SeventyPerCentFollowsDoublePrecision) {
  const int above[] = {90,  170, 180, 330, 340, 350, 360, 650,
                       660, 670, 680, 690, 700, 710, 720, 730};
  for (int m = 10; m <= 1000; m += 10) {
    bool listed = std::find(std::begin(above), std::end(above), m) != std::end(above);
    int latin = m * 7 / 10;
    EXPECT_EQ(Sorvella::_detect_language(mix(m - latin, latin)), listed ? "英语" : "国语") << m;
  }
}

}  // namespace
