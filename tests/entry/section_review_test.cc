/*
 * Drives reviewSections with scripted keys and checks both the screen it shows and the numbers it
 * leaves in a NetworkEntry. A test fills the entry, queues answers with screen checks between
 * them, and only then calls run(), so a queued check sees the screen as it stands after the keys
 * before it. fill() also keeps a copy of the entry, against which expectUnchanged() later finds
 * stray writes.
 */
#include "entry/screens/section_review.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/entry/screen_fixture.h"
#include "tests/entry/screen_golden.h"

namespace netin {
namespace {

const std::string kTitle = "                   И С Х О Д Н Ы Е   Д А Н Н Ы Е";
const std::string kHeadingTop(59, '_');
// The "p" in this text is the Latin letter, while kNoSuchRow has the Cyrillic one; retyping it in
// one alphabet would make the comparisons fail though the screen looks the same.
const std::string kRequest1 = "Пpовеpьте исходные данные. Если ошибок нет,- нажмите ENTER,";
const std::string kNoSuchRow = "Номер строки должен быть от 0 до 300 - введите его заново";

class ReviewTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  // Sections as the golden screen's script lays them out: start 10 s, end 10 s + 10,
  // length 50 s, load value 1.5, .25, -.5 by s mod 3, flag s mod 4, pipe-size number s.
  void fill(int sections) {
    entry->sectionCount = static_cast<float>(sections);
    // Indexed by s % 3, so section 1 gets 0.25, section 2 gets -0.5 and section 3 gets 1.5.
    const float loads[] = {1.5f, 0.25f, -0.5f};
    for (int s = 1; s <= sections; ++s) {
      entry->sectionStart[s] = static_cast<float>(10 * s);
      entry->sectionEnd[s] = static_cast<float>(10 * s + 10);
      entry->sectionLength[s] = static_cast<float>(50 * s);
      entry->loadValue[s] = loads[s % 3];
      entry->diameterFlag[s] = static_cast<float>(s % 4);
      entry->givenPipe[s] = static_cast<float>(s);
    }
    // Copied last, so it holds the filled sections and also the untouched slots, slot 0 among
    // them. What a test sets in the entry afterwards is not in it.
    saved = *entry;
  }
  void run() {
    reviewSections(screen, *entry);
    EXPECT_TRUE(keys.finished());
  }
  // The section number shown at the start of a row ("" when the row shows none).
  std::string numberOn(int row) const {
    std::string shown = text(row, 1, 4);
    // Leading blanks stay, so section 1 reads "  1" and section 15 "  15". On a blank row the
    // search gives npos, and npos + 1 wraps to 0, which yields "".
    return shown.substr(0, shown.find_last_not_of(' ') + 1);
  }
  // Slots first .. last hold what fill() put there.
  void expectUnchanged(int first, int last = kSectionCapacity) const {
    // The last slot is included. Only the six number arrays are compared, not sectionText.
    for (int s = first; s <= last; ++s) {
      EXPECT_EQ(entry->sectionStart[s], saved.sectionStart[s]) << s;
      EXPECT_EQ(entry->sectionEnd[s], saved.sectionEnd[s]) << s;
      EXPECT_EQ(entry->sectionLength[s], saved.sectionLength[s]) << s;
      EXPECT_EQ(entry->loadValue[s], saved.loadValue[s]) << s;
      EXPECT_EQ(entry->diameterFlag[s], saved.diameterFlag[s]) << s;
      EXPECT_EQ(entry->givenPipe[s], saved.givenPipe[s]) << s;
    }
  }

  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
  NetworkEntry saved;
};

TEST_F(ReviewTest, FirstPageMatchesTheExpectedScreen) {
  fill(20);
  keys.then([&] {
    EXPECT_EQ(testing::screenText(screen.model()),
              testing::goldenScreen("section_review_page1.txt"));
  });
  // Twenty sections make two pages, 15 and 5, and each needs its own 0.
  keys.line("0").line("0");
  run();
}

TEST_F(ReviewTest, FortySectionsAreShownAsPagesOf15) {
  fill(40);
  keys.then([&] {
    EXPECT_EQ(text(1, 1, 48), kTitle);
    EXPECT_EQ(numberOn(7), "  1");
    EXPECT_EQ(numberOn(21), "  15");
    EXPECT_EQ(text(22, 1, 59), kRequest1);
  });
  keys.line("0").then([&] {
    EXPECT_EQ(text(1, 1, 59), kHeadingTop);  // no title on later pages
    // Without the title the rows start one higher, at 6 instead of 7, so a full page ends on row
    // 20 and the request moves to 21.
    EXPECT_EQ(numberOn(6), "  16");
    EXPECT_EQ(numberOn(20), "  30");
    EXPECT_EQ(text(21, 1, 59), kRequest1);
  });
  keys.line("0").then([&] {
    EXPECT_EQ(numberOn(6), "  31");
    EXPECT_EQ(numberOn(15), "  40");
    EXPECT_EQ(text(16, 1, 59), kRequest1);
  });
  keys.line("");  // an empty answer passes the page like 0
  run();
  EXPECT_EQ(row(1), std::string(80, ' '));  // the review ends on a cleared screen
  expectUnchanged(1);
}

TEST_F(ReviewTest, ACorrectionOfRow3ShowsThePageAgainWithoutTheTitle) {
  fill(20);
  entry->sectionText[3][2] = "30";
  keys.line("3").then([&] {
    // The answer on row 24 moved the rows up by one; the line naming the section follows.
    EXPECT_EQ(text(23, 1, 43), "Повтоpите ввод данных для участка  30 - 40 ");
    EXPECT_EQ(text(24, 1, 7), "Начало ");
  });
  // Five of the six answers, in the order start, end, length, load value, flag; the sixth is held
  // back so that its prompt can be checked first.
  keys.line("31").line("32").line("330").line("4.5").line("1");
  keys.then([&] { EXPECT_EQ(text(24, 1, 28), "Номеp диаметpа для запpещ.? "); });
  keys.line("6").then([&] {
    EXPECT_EQ(text(1, 1, 59), kHeadingTop);
    EXPECT_EQ(numberOn(6), "  1");
    EXPECT_EQ(text(8, 1, 51), "  3    31         32       330      4.5          1 ");
    EXPECT_EQ(numberOn(20), "  15");
    EXPECT_EQ(text(21, 1, 59), kRequest1);
  });
  keys.line("0").line("0");
  run();
  EXPECT_EQ(entry->sectionStart[3], 31);
  EXPECT_EQ(entry->sectionEnd[3], 32);
  EXPECT_EQ(entry->sectionLength[3], 330);
  EXPECT_EQ(entry->loadValue[3], 4.5f);
  EXPECT_EQ(entry->diameterFlag[3], 1);
  EXPECT_EQ(entry->givenPipe[3], 6);
  EXPECT_EQ(entry->sectionText[3][2], "30");  // the grid's texts stay as typed
  expectUnchanged(4);
}

TEST_F(ReviewTest, AnAnswerOf04ChangesSlot0WhichIsNeverSaved) {
  fill(5);
  // 0.4 rounds to row 0 yet does not pass the page as a plain 0 does: it opens a correction of
  // slot 0, whose nodes fill() left at 0, hence "0 - 0".
  keys.line("0.4").then(
      [&] { EXPECT_EQ(text(15, 1, 41), "Повтоpите ввод данных для участка  0 - 0 "); });
  for (int k = 0; k < 6; ++k) keys.line("9");
  keys.line("0");
  run();
  EXPECT_EQ(entry->sectionStart[0], 9);
  expectUnchanged(1);
}

TEST_F(ReviewTest, RowNumbersOutsideTheTableAreAnsweredOnRow25AndAskedAgain) {
  // 300.6 rounds to 301 and -0.6 to -1, both just outside. -1E30 fits no integer type, so the
  // range has to be checked before any conversion to one.
  for (const char* answer : {"-1", "301", "300.6", "-0.6", "1E9", "-1E30"}) {
    // A new screen for each answer, so that the beep count starts from zero and no keys are left
    // over.
    ScriptedScreen fresh;
    auto filled = std::make_unique<NetworkEntry>();
    filled->sectionCount = 2;
    filled->sectionStart[1] = 5;
    fresh.keys.line(answer).then([&] {
      EXPECT_EQ(fresh.text(25, 1, 57), kNoSuchRow) << answer;
      EXPECT_EQ(fresh.colours(25, 1), kInverseColours) << answer;
      EXPECT_EQ(fresh.screen.model().cursorColumn(), 3) << answer;  // behind "? " again
      EXPECT_EQ(fresh.display.beeps(), 1) << answer;
    });
    // Enter is queued separately so that the check runs between the typed key and the
    // confirmation.
    fresh.keys.type("0").then([&] {
      EXPECT_EQ(fresh.row(25), std::string(80, ' ')) << answer;  // gone at the next key
    });
    fresh.keys.enter();
    reviewSections(fresh.screen, *filled);
    EXPECT_TRUE(fresh.keys.finished()) << answer;
    EXPECT_EQ(filled->sectionStart[1], 5) << answer;
  }
}

TEST_F(ReviewTest, Row300IsASlotOfTheTable) {
  fill(2);
  // Only two sections are in use, so the limit on a row number is the table's size and not the
  // section count.
  keys.line("300.5");  // rounds to 300, half to even
  for (int k = 0; k < 6; ++k) keys.line("7");
  keys.line("0");
  run();
  EXPECT_EQ(entry->sectionStart[300], 7);
  EXPECT_EQ(entry->givenPipe[300], 7);
  EXPECT_EQ(display.beeps(), 0);
  // Ends before slot 300, which the correction has just filled with sevens.
  expectUnchanged(1, kSectionCapacity - 1);
}

}  // namespace
}  // namespace netin
