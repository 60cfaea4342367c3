// The screen model drawn as the cells of a Windows console screen buffer, tested on every
// platform: the characters a DOS screen shows and the attribute bytes of DOS text memory.
#include "entry/screen/console_cells.h"

#include <gtest/gtest.h>

namespace netin {
namespace {

const ConsoleCell& at(const ConsoleCells& cells, int row, int column) {
  return cells[static_cast<std::size_t>((row - 1) * kScreenColumns + (column - 1))];
}

TEST(ConsoleCellsTest, CellsHoldTheScreenCharactersAndDosAttributes) {
  ScreenModel model;
  model.setColours(kInverseColours);
  model.moveCursor(3, 79);
  for (unsigned char byte : {0x80, 0xE0, 0x01, 0x00}) model.put(byte);  // А, р, a face, NUL
  model.setColours({14, 1});                                            // yellow on blue
  model.put('x');
  model.setColours({15, 12});  // a bright background: DOS's blink bit, not shown
  model.put(0xB0);
  ConsoleCells cells;
  drawConsoleCells(model, cells);
  EXPECT_EQ(at(cells, 3, 79), (ConsoleCell{u'А', 0x70}));
  EXPECT_EQ(at(cells, 3, 80), (ConsoleCell{u'р', 0x70}));
  EXPECT_EQ(at(cells, 4, 1), (ConsoleCell{u'\u263A', 0x70}));
  EXPECT_EQ(at(cells, 4, 2), (ConsoleCell{u' ', 0x70}));
  EXPECT_EQ(at(cells, 4, 3), (ConsoleCell{u'x', 0x1E}));
  EXPECT_EQ(at(cells, 4, 4), (ConsoleCell{u'\u2591', 0x4F}));
  EXPECT_EQ(at(cells, 1, 1), (ConsoleCell{u' ', 0x07}));  // light grey on black
  EXPECT_EQ(at(cells, 25, 80), (ConsoleCell{u' ', 0x07}));
}

TEST(ConsoleCellsTest, TheCursorBeyondTheRowStandsInColumn80) {
  ScreenModel model;
  model.moveCursor(25, 80);
  model.put('z');
  ASSERT_EQ(model.cursorColumn(), 81);
  ConsoleCursor cursor = consoleCursor(model);
  EXPECT_EQ(cursor.row, 24);
  EXPECT_EQ(cursor.column, 79);
  model.moveCursor(1, 1);
  model.setCursorVisible(true);
  cursor = consoleCursor(model);
  EXPECT_EQ(cursor.row, 0);
  EXPECT_EQ(cursor.column, 0);
  EXPECT_TRUE(cursor.visible);
}

}  // namespace
}  // namespace netin
