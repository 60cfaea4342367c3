#include "entry/screens/characteristics_form.h"

#include "entry/screen/cp866.h"
#include "entry/screens/entry_texts.h"

namespace netin {
namespace {

constexpr int kBackspaceBlanks = 18;  // a field in which Backspace was pressed
constexpr int kReachedBlanks = 16;    // a field reached by Up or Down
constexpr int kUpFromFirstField = 8;  // Up on field 1 goes to field 8, not to field 12

void writeAt(Screen& screen, int row, int column, const std::string& cp866) {
  screen.moveCursor(row, column);
  screen.writeText(cp866, Ending::kLine);
}

}  // namespace

void showTitleAndForm(Screen& screen) {
  screen.setColours(kInverseColours);
  writeAt(screen, 3, 21, std::string(35, ' '));
  writeAt(screen, 3, 28, toCp866(texts::kTitle));
  writeAt(screen, 5, 10, std::string(61, ' '));
  writeAt(screen, 5, 15, toCp866(texts::kFormHeading));
  writeAt(screen, 6, 10, std::string(61, ' '));
  writeAt(screen, 6, 15, toCp866(texts::kFormHint));
  screen.setColours(kNormalColours);
  for (int field = 1; field <= kFormFields; ++field) {
    writeAt(screen, kFieldRowOffset + field, kLabelColumn,
            toCp866(texts::kFieldLead) + toCp866(texts::kFieldLabels[field]));
  }
}

void CharacteristicsForm::writeLabel(int field, Colours colours) {
  screen_.setColours(colours);
  writeAt(screen_, kFieldRowOffset + field, kLabelColumn,
          toCp866(texts::kFieldLead) + toCp866(texts::kFieldLabels[field]));
}

void CharacteristicsForm::writeValue(int field, const std::string& text, Colours colours) {
  screen_.setColours(colours);
  writeAt(screen_, kFieldRowOffset + field, kValueColumn, text);
}

void CharacteristicsForm::startField() {
  typed_ = " ";
  writeLabel(field_, kInverseColours);
  writeValue(field_, typed_, kInverseColours);
}

void CharacteristicsForm::moveTo(int field) {
  writeLabel(field_, kNormalColours);
  field_ = field;
  entry_.formText[field_] = std::string(kReachedBlanks, ' ');
  writeValue(field_, entry_.formText[field_], kNormalColours);
}

void CharacteristicsForm::run() {
  field_ = 1;
  startField();
  for (;;) {
    const KeyEvent key = screen_.waitKey();
    if (key.isOrdinary(kEnterKey)) {
      entry_.formText[field_] = typed_;
      writeLabel(field_, kNormalColours);
      writeValue(field_, entry_.formText[field_], kNormalColours);
      if (++field_ > kFormFields) return;
      startField();
    } else if (key.isOrdinary(kBackspaceKey)) {
      entry_.formText[field_] = std::string(kBackspaceBlanks, ' ');
      writeValue(field_, entry_.formText[field_], screen_.model().colours());
      startField();
    } else if (key.isExtended(kUpScan)) {
      moveTo(field_ == 1 ? kUpFromFirstField : field_ - 1);
      startField();
    } else if (key.isExtended(kDownScan)) {
      moveTo(field_ == kFormFields ? 1 : field_ + 1);
      startField();
    } else if (key.kind == KeyEvent::Kind::kExtended) {
      startField();
    } else {
      typed_ += static_cast<char>(key.code);
      writeValue(field_, typed_, kInverseColours);
    }
  }
}

bool confirmationAsksRestart(Screen& screen) {
  screen.beep();
  screen.setColours(kInverseColours);
  writeAt(screen, 22, 20, toCp866(texts::kCheckEntry));
  screen.moveCursor(23, 25);
  const std::string answer = screen.promptText(toCp866(texts::kAnyErrors), true);
  return answer == "y" || answer == "Y";
}

}  // namespace netin
