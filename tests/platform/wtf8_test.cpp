// UTF-8 <-> UTF-16 of Windows file names, checked on any host.

#include "platform/wtf8.h"

#include <gtest/gtest.h>

namespace {

using platform::wtf8::from_utf16;
using platform::wtf8::to_utf16;

TEST(Wtf8, ConvertsBothWays) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"Song.mp4", u"Song.mp4"},
      {"春风 – é.mp4", u"春风 – é.mp4"},
      {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},            // outside the BMP: a pair
      {"\xED\xA0\x80x", std::u16string{0xD800, u'x'}},  // unpaired high surrogate
      {"\xED\xBF\xBF", std::u16string{0xDFFF}},         // unpaired low surrogate
      {"\xEF\xBF\xBF", std::u16string{0xFFFF}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(from_utf16(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Wtf8, EveryUnitSequenceSurvivesTheRoundTrip) {
  const std::u16string cases[] = {
      {0xDC00, 0xD800},          // reversed pair: two lone surrogates
      {0xD800, 0xD800, 0xDC00},  // lone high, then a pair
      {u'a', 0xDBFF},            // high surrogate at the end
  };
  for (const std::u16string& units : cases) EXPECT_EQ(to_utf16(from_utf16(units)), units);
}

TEST(Wtf8, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\x80" "b", u"a\uFFFDb"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                // overlong
      {"\xE6\x98", u"\uFFFD\uFFFD"},                // truncated
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(to_utf16(c.bytes), c.units);
}

}  // namespace
