// UTF-8 and UTF-16 for the Windows host, tested on every platform.
#include "calc/host/wide_text.h"

#include <gtest/gtest.h>

namespace netcalc {
namespace {

TEST(WideTextTest, CharactersOfEveryLengthGoBothWays) {
  // "Z", "д" (2 bytes), "№" (3 bytes), U+1F600 (4 bytes, a surrogate pair in UTF-16).
  const std::string utf8 = "Z\xD0\xB4\xE2\x84\x96\xF0\x9F\x98\x80";
  const std::u16string utf16 = u"Zд№\xD83D\xDE00";
  EXPECT_EQ(utf8ToUtf16(utf8), utf16);
  EXPECT_EQ(utf16ToUtf8(utf16), utf8);
  EXPECT_EQ(utf8ToUtf16("C:\\Данные\\сеть.dat"), u"C:\\Данные\\сеть.dat");
}

TEST(WideTextTest, MalformedTextGivesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"a\x80z", u"a\xFFFDz"},                            // a stray continuation byte
      {"a\xD0z", u"a\xFFFDz"},                            // a lead byte without its continuation
      {"a\xD0", u"a\xFFFD"},                              // cut at the end
      {"\xC0\xAF", u"\xFFFD\xFFFD"},                      // an overlong "/"
      {"\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},            // another
      {"\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},            // a surrogate written as UTF-8
      {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},  // beyond U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
  EXPECT_EQ(utf16ToUtf8(u"a\xD800z"), "a\xEF\xBF\xBDz");  // a lone surrogate
  EXPECT_EQ(utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
}

TEST(WideTextTest, ACompletePrefixStopsBeforeAnOpenSequence) {
  EXPECT_EQ(completeUtf8Prefix(""), 0u);
  EXPECT_EQ(completeUtf8Prefix("ab"), 2u);
  EXPECT_EQ(completeUtf8Prefix("a\xD0"), 1u);
  EXPECT_EQ(completeUtf8Prefix("a\xD0\xB4"), 3u);
  EXPECT_EQ(completeUtf8Prefix("a\xE2\x84"), 1u);
  EXPECT_EQ(completeUtf8Prefix("a\xF0\x9F\x98"), 1u);
  EXPECT_EQ(completeUtf8Prefix("a\xF0\x9F\x98\x80"), 5u);
  EXPECT_EQ(completeUtf8Prefix("a\x80"), 2u);  // malformed, not open: shown as it is
}

}  // namespace
}  // namespace netcalc
