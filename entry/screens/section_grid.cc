#include "entry/screens/section_grid.h"

#include <algorithm>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screens/section_texts.h"

namespace netin {
namespace {

constexpr char kUnvisitedMark[] = "_";
constexpr char kClearedMark[] = "        ";  // eight blanks: a cell emptied by a key

}  // namespace

SectionGrid::SectionGrid(Screen& screen, NetworkEntry& entry)
    : screen_(screen),
      entry_(entry),
      lastSection_(passCount(entry.sectionCount, kSectionCapacity)) {}

// Clears the screen in the current colours and writes the heading of the current page (under
// the three title lines on the first page, from row 1 on the others), then the rows of the
// page's sections that have been shown before, with what was typed into them.
void SectionGrid::showPage() {
  screen_.clearScreen();
  if (page_ == 0) {
    for (const char* line : texts::kGridTitle) screen_.writeText(toCp866(line), Ending::kLine);
  }
  for (const char* line : texts::kGridHeading) screen_.writeText(toCp866(line), Ending::kLine);
  const int first = page_ * kSectionsPerPage + 1;
  const int last = std::min({first + kSectionsPerPage - 1, reached_, lastSection_});
  for (int section = first; section <= last; ++section) showSectionRow(section);
}

void SectionGrid::showSectionRow(int section) {
  screen_.setColours(kNormalColours);
  screen_.moveCursor(rowOf(section), startColumn(1));
  screen_.writeNumber(static_cast<float>(section), Ending::kLine);
  for (int column = 2; column <= kGridColumns; ++column) {
    const std::string& typed = entry_.sectionText[section][column];
    if (typed.empty()) continue;
    screen_.moveCursor(rowOf(section), startColumn(column));
    screen_.writeText(typed, Ending::kLine);
  }
  reached_ = std::max(reached_, section);
}

void SectionGrid::startSection() {
  if (pageOf(section_) != page_) {
    page_ = pageOf(section_);
    showPage();
  }
  column_ = 1;
  enterCell();
}

// A cell entered in the order of the table: its placeholder "_" in normal colours.
// When the entry keeps its values, a cell that holds a text shows it instead, until the
// first typed key replaces it.
void SectionGrid::enterCell() {
  mark() = kUnvisitedMark;
  screen_.setColours(kNormalColours);
  keptShown_ = false;
  showCell();
  if (column_ != 1 && entry_.keepValues && !text().empty()) {
    keptShown_ = true;
    screen_.moveCursor(row(), startColumn(column_));
    screen_.writeText(text(), Ending::kLine);
  }
}

// Column 1 shows the section number and hands on to column 2 at once; the other columns show
// their placeholder in the current colours.
void SectionGrid::showCell() {
  screen_.moveCursor(row(), startColumn(column_));
  if (column_ == 1) {
    screen_.writeNumber(static_cast<float>(section_), Ending::kLine);
    reached_ = std::max(reached_, section_);
    column_ = 2;
    enterCell();
  } else {
    screen_.writeText(mark(), Ending::kLine);
  }
}

void SectionGrid::emptyCell() {
  keptShown_ = false;
  text().clear();
  mark() = kClearedMark;
}

// A typed character joins the cell's text, which is written again whole. The text may run
// into the cells to its right but never past column 80: a longer one would go on at the
// start of the next row and, from row 23, make the screen scroll under the grid.
void SectionGrid::typeKey(std::uint8_t byte) {
  const int start = startColumn(column_);
  const std::size_t room = static_cast<std::size_t>(kScreenColumns + 1 - start);
  if (keptShown_ && byte >= 0x20 && byte != 0x7F) {
    screen_.moveCursor(row(), start);
    screen_.writeText(std::string(text().size(), ' '), Ending::kStay);
    text().clear();
    keptShown_ = false;
  }
  // A control key (Ctrl with a letter, Escape) is no part of a number.
  if (text().size() >= room || byte < 0x20 || byte == 0x7F) {
    screen_.beep();
    return;
  }
  text() += static_cast<char>(byte);
  screen_.moveCursor(row(), start);
  screen_.setColours(kNormalColours);
  screen_.writeText(text(), Ending::kLine);
}

// Enter: the next column, the next section, or (false) the end of the grid.
bool SectionGrid::nextCell() {
  if (column_ < kGridColumns) {
    ++column_;
    enterCell();
    return true;
  }
  if (section_ >= lastSection_) return false;
  ++section_;
  startSection();
  return true;
}

// Returns false when the key ends the grid.
bool SectionGrid::extendedKey(std::uint8_t scan) {
  if ((scan == kRightScan && column_ < kGridColumns) || (scan == kLeftScan && column_ >= 2)) {
    column_ += scan == kRightScan ? 1 : -1;
    emptyCell();
    screen_.setColours(kInverseColours);
    showCell();
    return true;
  }
  if (scan == kUpScan && section_ > 1) {
    moveToSection(section_ - 1);
    return true;
  }
  if (scan == kDownScan && section_ < lastSection_) {
    moveToSection(section_ + 1);
    return true;
  }
  return false;
}

// Up or Down: the same column of another section, on its own row (of another page when it
// belongs to one). Every text stays as it was; the cell is shown in inverse colours with its
// text, and what is typed now is added to that text.
void SectionGrid::moveToSection(int section) {
  keptShown_ = false;
  section_ = section;
  if (pageOf(section_) != page_) {
    page_ = pageOf(section_);
    screen_.setColours(kNormalColours);  // a page brought back is drawn in normal colours
    showPage();
  }
  if (section_ > reached_) showSectionRow(section_);
  mark() = kClearedMark;
  screen_.setColours(kInverseColours);
  showCell();
  if (!text().empty()) {
    screen_.moveCursor(row(), startColumn(column_));
    screen_.writeText(text(), Ending::kLine);
  }
}

void SectionGrid::run() {
  for (int column = 1; column <= kGridColumns; ++column) {
    entry_.columnPosition[column] = static_cast<float>(kGridColumnStart[column]);
  }
  page_ = 0;
  // The sections of an entry that keeps its values are all shown, page by page.
  if (entry_.keepValues) reached_ = lastSection_;
  showPage();
  if (lastSection_ >= 1) {
    section_ = 1;
    startSection();
    for (;;) {
      const KeyEvent key = screen_.waitKey();
      if (key.kind == KeyEvent::Kind::kExtended) {
        if (!extendedKey(key.code)) break;
      } else if (key.code == kBackspaceKey) {
        emptyCell();
        showCell();
      } else if (key.code == kEnterKey) {
        if (!nextCell()) break;
      } else {
        typeKey(key.code);
      }
    }
  }
  screen_.writeText(toCp866(texts::kEndOfEntry), Ending::kLine);
}

void convertSectionTexts(NetworkEntry& entry) {
  const int last = passCount(entry.sectionCount, kSectionCapacity);
  for (int section = 1; section <= last; ++section) {
    const auto& typed = entry.sectionText[section];
    entry.sectionStart[section] = leadingNumber(typed[2]);
    entry.sectionEnd[section] = leadingNumber(typed[3]);
    entry.sectionLength[section] = leadingNumber(typed[4]);
    entry.loadValue[section] = leadingNumber(typed[5]);
    entry.diameterFlag[section] = leadingNumber(typed[6]);
    entry.givenPipe[section] = leadingNumber(typed[7]);
  }
}

void enterSections(Screen& screen, NetworkEntry& entry) {
  SectionGrid(screen, entry).run();
  convertSectionTexts(entry);
}

}  // namespace netin
