#include "calc/input/data_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "calc/host/dos_text.h"
#include "tests/calc/file_bytes.h"

namespace netcalc {
namespace {

TEST(DataTextTest, WhichFilesAreTakenForUtf8) {
  struct Case {
    const char* what;
    std::string raw;
    bool utf8;
  };
  const Case cases[] = {
      {"ASCII only", "net 1\r\n4 0 0.73\r\n", false},
      {"CP866 letters", "\x8e\xe2\xa4\xa5\xab\r\n", false},
      {"CP866 box drawing that happens to pair like UTF-8", "\xd0\xb0", true},
      {"UTF-8 Cyrillic", "Отдел\r\n", true},
      {"byte-order mark, ASCII after it", "\xEF\xBB\xBFnet\r\n", true},
      {"UTF-8 without Cyrillic", "\xC2\xB0 C\r\n", false},
      {"Cyrillic, then a byte that is no UTF-8", "Отдел\xff\r\n", false},
      {"a sequence cut at the end", "Отдел\xd0", false},
      {"an overlong form", "Отдел\xc0\xaf", false},
      {"a surrogate", "Отдел\xed\xa0\x80", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isUtf8DataFile(c.raw), c.utf8);
  }
}

TEST(DataTextTest, Utf8BecomesCp866CharacterForCharacter) {
  // Every character keeps its place: a line has as many bytes afterwards as it had
  // characters, also where CP866 lacks the character ('?').
  EXPECT_EQ(dataFileCp866("\xEF\xBB\xBF"
                          "Отдел «5»\r\n№ 1"),
            "\x8e\xe2\xa4\xa5\xab ?5?\r\n\xfc 1");
  EXPECT_EQ(dataFileCp866("\x8e\xe2\xa4\xa5\xab\r\n"), "\x8e\xe2\xa4\xa5\xab\r\n");
  EXPECT_EQ(dataFileText("Район\r\n1\x1a"
                         "junk"),
            utf8ToCp866("Район\n1"));
}

// Every bundled example, saved as UTF-8 the way an editor would (with and without the
// byte-order mark, with CR LF or bare LF), gives the text of the CP866 file itself.
TEST(DataTextTest, Utf8TwinsOfTheExamplesGiveTheSameText) {
  namespace fs = std::filesystem;
  for (const char* name : {"tree.dat", "quarter.dat", "medium.dat"}) {
    SCOPED_TRACE(name);
    const std::string cp866 = testing::readBytes(fs::path(GASNET_SOURCE_DIR) / "examples" / name);
    ASSERT_FALSE(cp866.empty());
    const std::string utf8 = cp866ToUtf8(cp866);
    ASSERT_NE(utf8, cp866);  // the examples hold Cyrillic
    std::string bareLineFeeds;
    for (char c : utf8) {
      if (c != '\r') bareLineFeeds += c;
    }
    for (const std::string& twin : {utf8, "\xEF\xBB\xBF" + utf8, bareLineFeeds}) {
      EXPECT_EQ(dataFileText(twin), dataFileText(cp866));
    }
  }
}

}  // namespace
}  // namespace netcalc
