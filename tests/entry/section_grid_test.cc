#include "entry/screens/section_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/entry/screen_fixture.h"
#include "tests/entry/screen_golden.h"

namespace netin {
namespace {

const std::string kHeadingDashes(75, '-');
const std::string kHeadingLine2 =
    "  N  !   Код участка   ! Длина ! К1*k2 (n/d) !Пpизнак диаметpа       !Номеp";
const std::string kEndOfEntry = "                      КОНЕЦ ВВОДА ДАННЫХ";

const KeyEvent kRight = KeyEvent::extended(kRightScan);
const KeyEvent kLeft = KeyEvent::extended(kLeftScan);
const KeyEvent kF1 = KeyEvent::extended(kF1Scan);

class GridTest : public ::testing::Test, protected testing::ScriptedScreen {
 protected:
  void run(float sectionCount) {
    entry->sectionCount = sectionCount;
    enterSections(screen, *entry);
    EXPECT_TRUE(keys.finished());
  }
  // Types the texts of columns 2, 3, ... of one section, each confirmed with Enter.
  void typeSection(const std::vector<std::string>& cells) {
    for (const std::string& cell : cells) keys.line(cell);
  }
  // The cell of grid column `column` on a screen row.
  std::string cell(int row, int column, int length) const {
    return text(row, kGridColumnStart[column], length);
  }

  std::unique_ptr<NetworkEntry> entry = std::make_unique<NetworkEntry>();
};

TEST_F(GridTest, FirstPageMatchesTheExpectedScreen) {
  typeSection({"10", "20", "150", "2.5", "0", ""});
  typeSection({"20", "30", "80"});
  keys.then([&] {
    EXPECT_EQ(testing::screenText(screen.model()), testing::goldenScreen("section_grid_page1.txt"));
  });
  keys.key(kF1);
  run(20);
}

TEST_F(GridTest, TwentySectionsTakeTwoPagesTheSecondWithItsHeadingOnRows1To6) {
  for (int section = 1; section <= 20; ++section) {
    if (section == 15) {
      keys.then([&] {
        // A cleared screen: the heading from row 1, nothing of page 1 left.
        EXPECT_EQ(text(1, 1, 75), kHeadingDashes);
        EXPECT_EQ(text(2, 1, 75), kHeadingLine2);
        EXPECT_EQ(text(6, 1, 75), kHeadingDashes);
        for (int row : {7, 8, 9, 11, 23}) EXPECT_EQ(this->row(row), std::string(80, ' ')) << row;
        EXPECT_EQ(cell(10, 1, 4), " 15 ");
        EXPECT_EQ(cell(10, 2, 1), "_");
      });
    }
    typeSection({std::to_string(section), std::to_string(section + 1), "100", "", ""});
    if (section == 14) {
      keys.then([&] {
        EXPECT_EQ(text(4, 1, 75), kHeadingDashes);  // page 1: the heading under the title
        EXPECT_EQ(cell(23, 1, 4), " 14 ");
        EXPECT_EQ(cell(23, 2, 2), "14");
      });
    }
    keys.enter();  // the pipe-size cell
  }
  run(20);
  EXPECT_EQ(cell(15, 1, 4), " 20 ");  // the sixth row of the second page
  EXPECT_EQ(text(16, 1, 40), kEndOfEntry);
  for (int section = 1; section <= 20; ++section) {
    EXPECT_EQ(entry->sectionStart[section], section);
    EXPECT_EQ(entry->sectionEnd[section], section + 1);
    EXPECT_EQ(entry->sectionLength[section], 100);
  }
}

TEST_F(GridTest, BackspaceEmptiesTheWholeCell) {
  keys.type("12").backspace().then([&] {
    EXPECT_EQ(entry->sectionText[1][2], "");
    EXPECT_EQ(cell(10, 2, 8), std::string(8, ' '));
    EXPECT_EQ(entry->cellMark[10][2], std::string(8, ' '));
  });
  keys.line("7").enter(5);
  run(1);
  EXPECT_EQ(entry->sectionText[1][2], "7");
  EXPECT_EQ(cell(10, 2, 8), "7       ");
  EXPECT_EQ(entry->sectionStart[1], 7);
}

TEST_F(GridTest, F1InSection3EndsTheGridAndTheRestIsZero) {
  typeSection({"1", "2", "10", "1.5", "2", "3"});
  typeSection({"2", "3", "20", "2.5", "1", "4"});
  keys.line("3").key(kF1);
  run(5);
  EXPECT_EQ(entry->sectionStart[3], 3);
  for (const auto* numbers : {&entry->sectionEnd, &entry->sectionLength, &entry->loadValue,
                              &entry->diameterFlag, &entry->givenPipe}) {
    for (int section = 3; section <= 5; ++section) EXPECT_EQ((*numbers)[section], 0);
  }
  EXPECT_EQ(entry->sectionStart[4], 0);
  EXPECT_EQ(entry->givenPipe[2], 4);
  // Under the last cell written (section 3's end node, row 12).
  EXPECT_EQ(text(13, 1, 40), kEndOfEntry);
}

TEST_F(GridTest, EndingKeys) {
  struct EndCase {
    const char* name;
    int sections;
    int enters;  // Enter keys before the key (6 go through one section)
    KeyEvent key;
  };
  const EndCase cases[] = {
      {"Right in column 7", 2, 5, kRight},
      {"Up on section 1", 2, 2, KeyEvent::extended(kUpScan)},
      {"Down on the last section", 2, 8, KeyEvent::extended(kDownScan)},
      {"Home", 2, 0, KeyEvent::extended(kHomeScan)},
      {"F12", 2, 3, KeyEvent::extended(kF12Scan)},
  };
  for (const EndCase& c : cases) {
    ScriptedScreen fresh;
    auto filled = std::make_unique<NetworkEntry>();
    filled->sectionCount = static_cast<float>(c.sections);
    fresh.keys.type("5").enter(c.enters).key(c.key);
    enterSections(fresh.screen, *filled);  // would wait for a further key if it did not end
    EXPECT_TRUE(fresh.keys.finished()) << c.name;
    EXPECT_EQ(filled->sectionStart[1], 5) << c.name;
  }
}

TEST_F(GridTest, RightAndLeftEmptyTheCellTheyReachAndShowItInInverse) {
  keys.type("12").key(kLeft).then([&] {
    // Left from column 2: the number again in inverse, then column 2 at once, text kept.
    EXPECT_EQ(cell(10, 1, 3), " 1 ");
    EXPECT_EQ(colours(10, 3), kInverseColours);
    EXPECT_EQ(cell(10, 2, 2), "_2");
    EXPECT_EQ(colours(10, 8), kNormalColours);
  });
  keys.line("3");  // appended: "123"
  keys.type("99").key(kRight).then([&] {
    EXPECT_EQ(cell(10, 4, 8), std::string(8, ' '));
    EXPECT_EQ(colours(10, 26), kInverseColours);
    EXPECT_EQ(colours(10, 33), kInverseColours);
  });
  keys.type("5").then([&] {
    EXPECT_EQ(cell(10, 4, 1), "5");
    EXPECT_EQ(colours(10, 26), kNormalColours);  // typed text in normal colours
    EXPECT_EQ(colours(10, 27), kInverseColours);
  });
  keys.enter().key(kLeft).key(kLeft);  // back to column 3: columns 4 and 3 emptied
  keys.line("4").enter(4);
  run(1);
  EXPECT_EQ(entry->sectionText[1][2], "123");
  EXPECT_EQ(entry->sectionText[1][3], "4");
  EXPECT_EQ(entry->sectionText[1][4], "");
  EXPECT_EQ(entry->sectionStart[1], 123);
  EXPECT_EQ(entry->sectionEnd[1], 4);
  EXPECT_EQ(entry->sectionLength[1], 0);
}

// A page begins with the screen cleared in the colours of the moment: after Right into column 7
// of section 14 and Enter, the inverse colours of that empty cell. Section 15 starts again in
// normal colours.
TEST_F(GridTest, APageIsClearedInTheColoursTheLastKeyLeft) {
  for (int section = 1; section <= 13; ++section) typeSection({"1", "2", "3", "4", "0", "0"});
  typeSection({"14", "15", "100", "5"});
  keys.key(kRight).enter().then([&] {
    EXPECT_EQ(text(1, 1, 75), kHeadingDashes);
    EXPECT_EQ(colours(1, 1), kInverseColours);
    EXPECT_EQ(colours(6, 75), kInverseColours);
    EXPECT_EQ(colours(8, 40), kInverseColours);  // cleared, nothing written there
    EXPECT_EQ(text(10, 2, 7), " 15   _");
    EXPECT_EQ(colours(10, 3), kNormalColours);
    EXPECT_EQ(colours(10, 8), kNormalColours);
  });
  keys.key(kF1);
  run(15);
}

// Up and Down go to the same column of the previous or next section and keep every text; a
// section of another page brings that page back with what was typed on it.
TEST_F(GridTest, UpAndDownMoveToTheSameColumnOfTheNeighbouringSection) {
  for (int section = 1; section <= 14; ++section) {
    typeSection({std::to_string(section), std::to_string(section + 1), "", "", "", ""});
  }
  keys.line("15").up().then([&] {
    // Page 1 again, under its title, its rows as typed; section 14's end node current.
    EXPECT_EQ(text(4, 1, 75), kHeadingDashes);
    EXPECT_EQ(cell(10, 2, 2), "1 ");
    EXPECT_EQ(cell(22, 3, 2), "14");
    EXPECT_EQ(cell(23, 1, 4), " 14 ");
    EXPECT_EQ(cell(23, 2, 2), "14");
    EXPECT_EQ(cell(23, 3, 8), "15      ");
    EXPECT_EQ(colours(23, 18), kInverseColours);
  });
  keys.backspace().type("99").up().up().down().down().then(
      [&] { EXPECT_EQ(cell(23, 3, 2), "99"); });
  keys.down().then([&] {
    // Page 2 again: section 15 kept its start node; its end node is current.
    EXPECT_EQ(text(1, 1, 75), kHeadingDashes);
    EXPECT_EQ(cell(10, 1, 4), " 15 ");
    EXPECT_EQ(cell(10, 2, 2), "15");
    EXPECT_EQ(colours(10, 18), kInverseColours);
  });
  keys.line("16").enter(4);  // on to section 16
  keys.type("7").down().then([&] {
    EXPECT_EQ(cell(12, 1, 4), " 17 ");  // a row not shown before gets its number
    EXPECT_EQ(colours(12, 8), kInverseColours);
  });
  keys.line("8").enter(5);
  run(17);
  EXPECT_EQ(entry->sectionEnd[14], 99);
  EXPECT_EQ(entry->sectionStart[14], 14);
  EXPECT_EQ(entry->sectionEnd[13], 14);
  EXPECT_EQ(entry->sectionStart[15], 15);
  EXPECT_EQ(entry->sectionEnd[15], 16);
  EXPECT_EQ(entry->sectionStart[16], 7);
  EXPECT_EQ(entry->sectionStart[17], 8);
}

TEST_F(GridTest, TextStopsAtColumn80AndTheScreenNeverScrolls) {
  keys.enter(6 * 13 + 5);  // to the pipe-size cell of section 14, on row 23
  keys.type("1234567890AB").then([&] {
    EXPECT_EQ(cell(23, 7, 9), "123456789");
    EXPECT_EQ(text(4, 1, 75), kHeadingDashes);  // the heading is still where it was
  });
  keys.enter();
  run(14);
  EXPECT_EQ(entry->sectionText[14][7], "123456789");
  EXPECT_EQ(display.beeps(), 3);
}

TEST_F(GridTest, TextsConvertByTheirLeadingNumber) {
  typeSection({"1 5", "12abc", "", "-.5", "3.5E2", "x"});
  typeSection({"&H10", "0,73", "2", "", "", ""});
  run(2.5f);  // two sections
  EXPECT_EQ(entry->sectionStart[1], 15);
  EXPECT_EQ(entry->sectionEnd[1], 12);
  EXPECT_EQ(entry->sectionLength[1], 0);
  EXPECT_EQ(entry->loadValue[1], -0.5f);
  EXPECT_EQ(entry->diameterFlag[1], 350);
  EXPECT_EQ(entry->givenPipe[1], 0);
  EXPECT_EQ(entry->sectionStart[2], 16);
  EXPECT_EQ(entry->sectionEnd[2], 0);
  EXPECT_EQ(entry->sectionLength[2], 2);
}

}  // namespace
}  // namespace netin

namespace netin {
namespace {

const KeyEvent kCtrlA = KeyEvent::ordinary(1);
const KeyEvent kEscape = KeyEvent::ordinary(kEscapeKey);

TEST_F(GridTest, ControlKeysAreNeverTypedIntoACell) {
  keys.type("1").key(kCtrlA).key(kEscape).type("2").enter();
  keys.then([&] { EXPECT_EQ(cell(10, 2, 3), "12 "); });
  keys.key(kF1);
  run(1);
  EXPECT_EQ(entry->sectionText[1][2], "12");
  EXPECT_EQ(display.beeps(), 2);
}

TEST_F(GridTest, KeptTextsStayWithEnterAndGoAtTheFirstTypedKey) {
  entry->keepValues = true;
  const std::vector<std::string> texts = {"10", "20", "150", "2.5", "0", "0"};
  for (int section = 1; section <= 16; ++section) {
    for (int column = 2; column <= 7; ++column) {
      entry->sectionText[section][column] = texts[static_cast<std::size_t>(column - 2)];
    }
  }
  keys.then([&] {
    // Every section of the page stands there from the start, with its texts.
    EXPECT_EQ(cell(23, 1, 4), " 14 ");
    EXPECT_EQ(cell(23, 4, 3), "150");
  });
  keys.enter(6);            // section 1 kept
  keys.enter(2).type("9");  // section 2, the length: "150" goes at the first key
  keys.then([&] { EXPECT_EQ(cell(11, 4, 4), "9   "); });
  keys.enter();
  keys.key(kF1);  // ends the grid: what was not reached is kept
  run(16);
  EXPECT_EQ(entry->sectionText[2][4], "9");
  EXPECT_EQ(entry->sectionLength[2], 9);
  EXPECT_EQ(entry->sectionLength[1], 150);
  EXPECT_EQ(entry->sectionLength[16], 150);
  EXPECT_EQ(entry->loadValue[16], 2.5f);
}

}  // namespace
}  // namespace netin
