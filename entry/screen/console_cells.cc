/*
 * Copies the screen model into a flat array of console cells, glyph and colours together, and
 * converts its cursor. The model counts rows and columns from 1, the console from 0.
 */
#include "entry/screen/console_cells.h"

#include <algorithm>

#include "entry/screen/cp866.h"

namespace netin {

std::uint16_t consoleAttributes(const Colours& colours) {
  // Foreground 14 on background 1 gives 0x0E | 0x10 = 0x1E; the masks keep high bits out of the
  // neighbouring field.
  return static_cast<std::uint16_t>((colours.foreground & 0x0F) |
                                    ((colours.background & 0x07) << 4));
}

void drawConsoleCells(const ScreenModel& model, ConsoleCells& cells) {
  std::size_t k = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = model.cell(row, column);
      // Every glyph of a DOS screen lies in the Basic Multilingual Plane.
      cells[k++] = {static_cast<char16_t>(cp866Glyph(cell.byte)), consoleAttributes(cell.colours)};
    }
  }
}

ConsoleCursor consoleCursor(const ScreenModel& model) {
  return {model.cursorRow() - 1, std::min(model.cursorColumn(), kScreenColumns) - 1,
          model.cursorVisible()};
}

}  // namespace netin
