/*
 * Checks where text lands on the 25-row screen and how it moves: wrapping at column 80, scrolling,
 * tabs, clearing and colours. The tests write through the screen and read the cells back from its
 * model. The cursor and the current colours carry over from call to call, so the order of the
 * calls decides the result. Key polling and the CP866 conversion are checked at the end, the
 * latter without a screen.
 */
#include "entry/screen/screen.h"

#include <gtest/gtest.h>

#include <string>

#include "entry/screen/cp866.h"
#include "tests/entry/screen_fixture.h"

namespace netin {
namespace {

using testing::ScriptedScreen;

class ScreenTest : public ::testing::Test, protected ScriptedScreen {};

// Six characters fill columns 75 to 80 and the other four go to row 4, leaving the cursor at
// column 5.
TEST_F(ScreenTest, TextPassingColumn80GoesOnAtColumn1OfTheNextRow) {
  screen.moveCursor(3, 75);
  screen.writeText("0123456789", Ending::kStay);
  EXPECT_EQ(text(3, 75, 6), "012345");
  EXPECT_EQ(text(4, 1, 4), "6789");
  EXPECT_EQ(screen.model().cursorRow(), 4);
  EXPECT_EQ(screen.model().cursorColumn(), 5);
}

// The full row already moves the text on, so the line ending must not add a second step; b has to
// stand on row 2, not row 3.
TEST_F(ScreenTest, AnEightyColumnLineEndsWithoutAnEmptyRow) {
  screen.writeText(std::string(80, 'a'), Ending::kLine);
  screen.writeText("b", Ending::kLine);
  EXPECT_EQ(text(2, 1, 1), "b");
}

TEST_F(ScreenTest, EndingALineOnRow24ScrollsRows1To24AndLeavesRow25) {
  // Rows are filled by moving the cursor and staying on the line, so nothing scrolls before the
  // line end under test.
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.moveCursor(row, 1);
    screen.writeText("row " + std::to_string(row), Ending::kStay);
  }
  // Changed only after the rows are filled, so the row that scrolls in can be told from the old
  // ones by its colours.
  screen.setColours(kInverseColours);
  screen.moveCursor(24, 10);
  screen.writeText("end", Ending::kLine);
  EXPECT_EQ(text(1, 1, 5), "row 2");
  EXPECT_EQ(text(23, 1, 6), "row 24");
  EXPECT_EQ(text(23, 10, 3), "end");
  EXPECT_EQ(row(24), std::string(80, ' '));
  EXPECT_EQ(colours(24, 1), kInverseColours);  // the new row comes in the current colours
  EXPECT_EQ(text(25, 1, 6), "row 25");
  EXPECT_EQ(colours(25, 1), kNormalColours);
  EXPECT_EQ(screen.model().cursorRow(), 24);
  EXPECT_EQ(screen.model().cursorColumn(), 1);
}

// No line end is needed: x and y take the last two columns, and z forces the scroll that lifts
// them to row 23.
TEST_F(ScreenTest, TextWrappingPastRow24ScrollsToo) {
  screen.moveCursor(24, 79);
  screen.writeText("xyz", Ending::kStay);
  EXPECT_EQ(text(23, 79, 2), "xy");
  EXPECT_EQ(text(24, 1, 1), "z");
}

TEST_F(ScreenTest, TabToAPassedColumnContinuesOnTheNextRow) {
  screen.moveCursor(5, 1);
  screen.writeText("abcdefghij", Ending::kStay);
  // The cursor stands at column 11, past 7, so the tab goes down a row and leaves the letters
  // alone. Column 18 is still ahead of the cursor, so that tab stays on row 6.
  screen.tabTo(7);
  screen.writeText("x", Ending::kStay);
  EXPECT_EQ(text(5, 7, 4), "ghij");
  EXPECT_EQ(text(6, 1, 7), "      x");
  screen.tabTo(18);
  screen.writeText("y", Ending::kStay);
  EXPECT_EQ(text(6, 18, 1), "y");
}

TEST_F(ScreenTest, ClearingFillsTheScreenWithTheCurrentColours) {
  screen.writeText("abc", Ending::kStay);
  screen.setColours(kBlackOnBlack);
  screen.clearScreen();
  for (int r = 1; r <= kScreenRows; ++r) {
    EXPECT_EQ(row(r), std::string(80, ' '));
    EXPECT_EQ(colours(r, 80), kBlackOnBlack);
  }
  EXPECT_EQ(screen.model().cursorRow(), 1);
  EXPECT_EQ(screen.model().cursorColumn(), 1);
}

TEST_F(ScreenTest, NumbersAreWrittenWithTheirSignPlaceAndABlank) {
  screen.writeNumber(25, Ending::kStay);
  screen.writeNumber(-0.5f, Ending::kStay);
  screen.writeText("|", Ending::kStay);
  // " 25 " and "-.5 " take four cells each, which puts the bar in column 9.
  EXPECT_EQ(text(1, 1, 9), " 25 -.5 |");
}

TEST_F(ScreenTest, PollKeyReturnsAtOnceWhenNoKeyWaits) {
  EXPECT_TRUE(screen.pollKey().isNone());
  keys.type("a");
  EXPECT_EQ(screen.pollKey(), KeyEvent::ordinary('a'));
  EXPECT_TRUE(screen.pollKey().isNone());
}

TEST(Cp866, RussianTextsBecomeTheirCodePageBytesAndBack) {
  EXPECT_EQ(toCp866("АЯая"), "\x80\x9F\xA0\xEF");
  EXPECT_EQ(toCp866("рЁё№"), "\xE0\xF0\xF1\xFC");
  EXPECT_EQ(toCp866("хаpа"), "\xE5\xA0p\xA0");  // a Latin p stays Latin
  EXPECT_EQ(toCp866("€"), "");                  // not in the code page
  // Every byte must survive the way to UTF-8 and back, so no two bytes may share a character,
  // control codes included.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(toCp866(cp866ToUtf8(one)), one) << byte;
  }
}

}  // namespace
}  // namespace netin
