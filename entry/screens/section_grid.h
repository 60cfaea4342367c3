// The section table: a full-screen grid in which the sections of the network are typed cell by
// cell, fourteen to a page, and the conversion of its texts into the six numeric section
// arrays of the entry.
#ifndef ENTRY_SCREENS_SECTION_GRID_H_
#define ENTRY_SCREENS_SECTION_GRID_H_

#include <cstdint>
#include <string>

#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// Sections of one page stand on rows 10 to 23, under the page heading.
constexpr int kSectionsPerPage = 14;
constexpr int kFirstSectionRow = 10;
// The start columns of grid columns 1 (section number) to 7 (pipe-size number).
constexpr int kGridColumnStart[kGridColumns + 1] = {0, 2, 8, 18, 26, 36, 57, 72};

// The grid, for sections 1 .. sectionCount (at most 300). In every cell from column 2 on:
// Enter goes to the next cell (after column 7 to the next section; after the last section
// the grid ends); Backspace empties the whole cell; Right and Left go to the neighbouring
// cell, empty it and show it in inverse colours (Left into column 1 rewrites the section
// number and goes on in column 2, whose text is kept); Up and Down go to the same column of
// the previous or next section, keeping every text (a page left so is shown again with what
// was typed on it); any other ordinary key is typed into the cell, as far as the row has room
// (further keys beep). Any other extended key, Right in column 7, Up on section 1 and Down
// on the last section end the grid at once. A control key (Ctrl with a letter, Escape) is
// never typed into a cell; it beeps.
//
// When the entry keeps its values (an opened network), every section of a page is shown
// with its texts, and a cell that holds a text starts with it: Enter keeps it, the first
// typed key replaces it; a key that ends the grid keeps every text not yet reached.
class SectionGrid {
 public:
  SectionGrid(Screen& screen, NetworkEntry& entry);

  // Shows the grid and runs it until it ends; then writes "КОНЕЦ ВВОДА ДАННЫХ" at the cursor.
  // Fills entry.sectionText, entry.cellMark and entry.columnPosition.
  void run();

 private:
  int row() const { return rowOf(section_); }
  static int rowOf(int section) { return kFirstSectionRow + (section - 1) % kSectionsPerPage; }
  static int pageOf(int section) { return (section - 1) / kSectionsPerPage; }
  int startColumn(int column) const { return static_cast<int>(entry_.columnPosition[column]); }

  void showPage();
  void showSectionRow(int section);
  void startSection();
  void enterCell();
  void showCell();
  void emptyCell();
  void typeKey(std::uint8_t byte);
  bool nextCell();
  bool extendedKey(std::uint8_t scan);
  void moveToSection(int section);

  std::string& text() { return entry_.sectionText[section_][column_]; }
  std::string& mark() { return entry_.cellMark[row()][column_]; }

  Screen& screen_;
  NetworkEntry& entry_;
  int lastSection_;
  int section_ = 1;
  int column_ = 1;
  int page_ = 0;            // the page on the screen, from 0
  int reached_ = 0;         // the highest section whose row has been shown
  bool keptShown_ = false;  // the cell shows the text it kept, not yet replaced
};

// The grid, then the texts of columns 2 to 7 of every section turned by leadingNumber into
// sectionStart, sectionEnd, sectionLength, loadValue, diameterFlag and givenPipe (an empty
// cell gives 0).
void enterSections(Screen& screen, NetworkEntry& entry);

// The conversion alone.
void convertSectionTexts(NetworkEntry& entry);

}  // namespace netin

#endif  // ENTRY_SCREENS_SECTION_GRID_H_
