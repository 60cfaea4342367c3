#include "entry/screen/screen.h"

#include <string>
#include <vector>

#include "entry/screen/number_text.h"

namespace netin {
namespace {

constexpr char kRedoFromStart[] = "Redo from start";

}  // namespace

KeyEvent Screen::pollKey() {
  display_.show(model_);
  const KeyEvent key = keys_.pollKey();
  if (!key.isNone() && messageShown_) {
    model_.putAt(kMessageRow, 1, std::string(kScreenColumns, ' '), kNormalColours);
    messageShown_ = false;
  }
  return key;
}

KeyEvent Screen::waitKey() {
  if (!announced_.empty()) {
    showMessage(announced_);
    announced_.clear();
    beep();
  }
  for (;;) {
    const KeyEvent key = pollKey();
    if (!key.isNone()) return key;
    keys_.idle();
  }
}

void Screen::showMessage(std::string_view cp866) {
  model_.putAt(kMessageRow, 1, std::string(kScreenColumns, ' '), kNormalColours);
  model_.putAt(kMessageRow, 1, cp866, kInverseColours);
  messageShown_ = true;
}

void Screen::announce(std::string_view cp866) { announced_ = cp866; }

void Screen::beep() {
  display_.show(model_);
  display_.beep();
}

// One line typed and echoed at the cursor. Backspace takes back the last character (also
// across a row end), Escape takes back the whole line, Enter ends it and moves the cursor to
// the start of the next row. Extended keys and other control codes are not taken. A kept
// text stands on the line at the start and goes whole at the first key other than Enter.
std::string Screen::typeLine(std::string_view kept) {
  struct Place {
    int row, column;
    long scrolls;
  };
  std::string line;
  std::vector<Place> places;  // where each typed character was echoed
  auto takeBack = [&] {
    const Place place = places.back();
    places.pop_back();
    line.pop_back();
    const int row = place.row - static_cast<int>(model_.scrollCount() - place.scrolls);
    model_.moveCursor(row, place.column);
    model_.put(' ');
    model_.moveCursor(row, place.column);
  };
  auto echo = [&](unsigned char byte) {
    if (model_.cursorColumn() > kScreenColumns) model_.newLine();
    places.push_back({model_.cursorRow(), model_.cursorColumn(), model_.scrollCount()});
    line += static_cast<char>(byte);
    model_.put(byte);
  };
  for (unsigned char byte : kept.substr(0, kLongestTypedLine)) echo(byte);
  bool keptShown = !line.empty();
  model_.setCursorVisible(true);
  for (;;) {
    const KeyEvent key = waitKey();
    if (key.kind != KeyEvent::Kind::kOrdinary) continue;
    if (key.code == kEnterKey) break;
    if (keptShown) {
      keptShown = false;
      while (!line.empty()) takeBack();
      if (key.code == kBackspaceKey || key.code == kEscapeKey) continue;
    }
    if (key.code == kBackspaceKey) {
      if (!line.empty()) takeBack();
    } else if (key.code == kEscapeKey) {
      while (!line.empty()) takeBack();
    } else if (key.code >= ' ' && line.size() < kLongestTypedLine) {
      echo(key.code);
    }
  }
  model_.setCursorVisible(false);
  model_.newLine();
  return line;
}

std::vector<PromptValue> Screen::promptLine(std::string_view promptCp866, bool questionForm,
                                            const std::vector<ItemKind>& items,
                                            std::string_view keptCp866) {
  for (;;) {
    writeText(promptCp866, Ending::kStay);
    if (questionForm) writeText("? ", Ending::kStay);
    const std::string line = typeLine(keptCp866);
    if (auto values = splitPromptLine(line, items)) return *values;
    writeText(kRedoFromStart, Ending::kLine);
  }
}

float Screen::promptNumber(std::string_view promptCp866, bool questionForm) {
  return promptLine(promptCp866, questionForm, {ItemKind::kNumber})[0].number;
}

float Screen::promptNumber(std::string_view promptCp866, bool questionForm, bool keep,
                           float value) {
  const std::string kept = keep ? shownNumber(value) : "";
  return promptLine(promptCp866, questionForm, {ItemKind::kNumber}, kept)[0].number;
}

std::string Screen::promptText(std::string_view promptCp866, bool questionForm) {
  return promptLine(promptCp866, questionForm, {ItemKind::kText})[0].text;
}

}  // namespace netin
