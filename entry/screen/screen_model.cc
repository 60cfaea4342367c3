/*
 * Keeps a grid of cells and a cursor, raising a revision number as they are written or moved.
 * Bytes put at the cursor wrap and scroll through newLine. In contrast, putAt writes at a given
 * place and leaves the cursor alone.
 */
#include "entry/screen/screen_model.h"

#include <algorithm>

#include "entry/screen/cp866.h"

namespace netin {

ScreenModel::ScreenModel() { clear(); }

const Cell& ScreenModel::cell(int row, int column) const {
  return cells_[std::clamp(row, 1, kScreenRows)][std::clamp(column, 1, kScreenColumns)];
}

void ScreenModel::setCursorVisible(bool visible) {
  if (visible != cursorVisible_) ++revision_;
  cursorVisible_ = visible;
}

// Raises no revision, since only later writes use the colours.
void ScreenModel::setColours(Colours colours) { colours_ = colours; }

void ScreenModel::clear() {
  for (auto& row : cells_) row.fill(Cell{' ', colours_});
  row_ = 1;
  column_ = 1;
  ++revision_;
}

void ScreenModel::moveCursor(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
  ++revision_;
}

void ScreenModel::put(unsigned char byte) {
  // The wrap waits for the next byte: 80 bytes from column 1 of row 24 leave the cursor at column
  // 81, and only the 81st scrolls.
  if (column_ > kScreenColumns) newLine();
  cells_[row_][column_] = Cell{byte, colours_};
  ++column_;
  ++revision_;
}

void ScreenModel::newLine() {
  if (row_ >= kScrollRows) {
    scrollUp();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
  column_ = 1;
  ++revision_;
}

void ScreenModel::putAt(int row, int column, std::string_view cp866, Colours colours) {
  if (row < 1 || row > kScreenRows || column < 1) return;
  for (char byte : cp866) {
    if (column > kScreenColumns) break;
    cells_[row][column++] = Cell{static_cast<unsigned char>(byte), colours};
  }
  ++revision_;
}

void ScreenModel::scrollUp() {
  // Copying from the top down reads each row before it is overwritten.
  for (int row = 1; row < kScrollRows; ++row) cells_[row] = cells_[row + 1];
  cells_[kScrollRows].fill(Cell{' ', colours_});
  ++scrollCount_;
}

std::string ScreenModel::rowText(int row, int first, int last) const {
  std::string text;
  for (int column = std::max(first, 1); column <= std::min(last, kScreenColumns); ++column) {
    appendUtf8(text, cp866ToUnicode(cell(row, column).byte));
  }
  return text;
}

}  // namespace netin
