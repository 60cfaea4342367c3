// The 25 x 80 DOS text screen of netin, modelled cell by cell: what stands where is decided
// here, not by the terminal, so that tests read the screen without one. Rows and columns are
// counted from 1. Rows 1 to 24 scroll; row 25 lies outside the scrolling and is reached only
// by placing the cursor on it.
#ifndef ENTRY_SCREEN_SCREEN_MODEL_H_
#define ENTRY_SCREEN_SCREEN_MODEL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace netin {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 stays

// DOS colour numbers.
constexpr int kBlack = 0;
constexpr int kLightGrey = 7;

// The colour pairs that netin uses.
struct Colours {
  int foreground = kLightGrey;
  int background = kBlack;
  bool operator==(const Colours&) const = default;
};
constexpr Colours kNormalColours{kLightGrey, kBlack};
constexpr Colours kInverseColours{kBlack, kLightGrey};
constexpr Colours kBlackOnBlack{kBlack, kBlack};

struct Cell {
  unsigned char byte = ' ';  // CP866
  Colours colours;
  bool operator==(const Cell&) const = default;
};

class ScreenModel {
 public:
  ScreenModel();

  // REQUIRES: 1 <= row <= 25, 1 <= column <= 80.
  const Cell& cell(int row, int column) const;

  // The cursor. After a character written in column 80 the cursor stands beyond the row
  // (column 81): the next character goes to column 1 of the next row, and an end of line
  // there does not leave an empty row.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool visible);

  const Colours& colours() const { return colours_; }
  void setColours(Colours colours);

  // Every cell blank in the current colours; the cursor to row 1, column 1.
  void clear();
  // Out-of-range values are held at the nearest row or column.
  void moveCursor(int row, int column);
  // Writes one byte at the cursor in the current colours and moves the cursor on, going on at
  // column 1 of the next row after column 80.
  void put(unsigned char byte);
  // Cursor to column 1 of the next row. From row 24 (and from row 25) rows 1 to 24 move up
  // one row instead, a blank row 24 in the current colours coming in, and the cursor goes to
  // column 1 of row 24; row 25 is never moved.
  void newLine();
  // Writes CP866 bytes from the given place on in the given colours, cut off at column 80,
  // without moving the cursor or changing the current colours. Nothing is written outside
  // the screen.
  void putAt(int row, int column, std::string_view cp866, Colours colours);

  // How many times rows 1 to 24 have moved up; the typed-line echo uses it to find earlier
  // positions again.
  long scrollCount() const { return scrollCount_; }
  // Grows with every change of the cells, the cursor or its visibility, so a display can
  // tell whether it is showing the latest screen.
  unsigned long revision() const { return revision_; }

  // The characters of a row's columns first..last as UTF-8 (for tests and messages).
  std::string rowText(int row, int first = 1, int last = kScreenColumns) const;

 private:
  void scrollUp();

  std::array<std::array<Cell, kScreenColumns + 1>, kScreenRows + 1> cells_{};  // [0] unused
  int row_ = 1;
  int column_ = 1;
  bool cursorVisible_ = false;
  Colours colours_ = kNormalColours;
  long scrollCount_ = 0;
  unsigned long revision_ = 0;
};

}  // namespace netin

#endif  // ENTRY_SCREEN_SCREEN_MODEL_H_
