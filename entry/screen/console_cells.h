// The screen model as the cells of a Windows console screen buffer (CHAR_INFO): each cell's
// character as the Unicode character that a DOS screen shows for its byte, and its colours as
// the attribute byte of DOS text memory, which the console's attribute bits equal (blue 1,
// green 2, red 4, bright 8; background four bits higher). Plain code without the Windows
// API, so that the drawing is tested on every platform.
#ifndef ENTRY_SCREEN_CONSOLE_CELLS_H_
#define ENTRY_SCREEN_CONSOLE_CELLS_H_

#include <array>
#include <cstdint>

#include "entry/screen/screen_model.h"

namespace netin {

struct ConsoleCell {
  char16_t character = u' ';
  std::uint16_t attributes = 0;
  bool operator==(const ConsoleCell&) const = default;
};

// Row by row from the top left corner, as WriteConsoleOutput takes them.
using ConsoleCells = std::array<ConsoleCell, kScreenRows * kScreenColumns>;

// The foreground in the low four bits, the background (without the blink bit) in the next
// three.
std::uint16_t consoleAttributes(const Colours& colours);

void drawConsoleCells(const ScreenModel& model, ConsoleCells& cells);

// Where the console's cursor stands, counted from 0: the model's cursor, held in column 80
// while the model's stands beyond the row.
struct ConsoleCursor {
  int row = 0;
  int column = 0;
  bool visible = false;
};
ConsoleCursor consoleCursor(const ScreenModel& model);

}  // namespace netin

#endif  // ENTRY_SCREEN_CONSOLE_CELLS_H_
