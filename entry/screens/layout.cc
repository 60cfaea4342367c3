/*
 * Each write places the cursor first, so entries may stand in any order; where two overlap the
 * later one wins, and positive blanks override the text.
 */
#include "entry/screens/layout.h"

#include "entry/screen/cp866.h"

namespace netin {

void drawLayout(Screen& screen, std::span<const PlacedText> layout) {
  for (const PlacedText& placed : layout) {
    writeAt(screen, placed.row, placed.column,
            placed.blanks > 0 ? std::string(placed.blanks, ' ') : toCp866(placed.utf8));
  }
}

void writeAt(Screen& screen, int row, int column, std::string_view cp866, Ending ending) {
  screen.moveCursor(row, column);
  screen.writeText(cp866, ending);
}

}  // namespace netin
