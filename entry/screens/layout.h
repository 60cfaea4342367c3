// Screens laid out as tables: each output placed at its row and column, so that a screen's
// code reads like its layout.
#ifndef ENTRY_SCREENS_LAYOUT_H_
#define ENTRY_SCREENS_LAYOUT_H_

#include <span>
#include <string>
#include <string_view>

#include "entry/screen/screen.h"

namespace netin {

// One output of a screen: the text (UTF-8), or, when blanks is above 0, that many blanks.
struct PlacedText {
  int row;
  int column;
  std::string_view utf8;
  int blanks = 0;
};

// Writes every output at its row and column in the current colours, each ending its line.
void drawLayout(Screen& screen, std::span<const PlacedText> layout);

// Writes CP866 text at the row and column with the given ending.
void writeAt(Screen& screen, int row, int column, std::string_view cp866,
             Ending ending = Ending::kLine);

}  // namespace netin

#endif  // ENTRY_SCREENS_LAYOUT_H_
