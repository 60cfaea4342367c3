/*
 * Draws a form of text fields, edits it key by key, then asks whether to start over.
 * CharacteristicsForm keeps the current field, its edit text typed_ and the flag keptShown_, and
 * run() turns each key into changes of these and of the screen. Confirmed texts go to
 * entry.formText, from which enterGeneralCharacteristics takes the numbers once run() has
 * returned. Labels and kept values have to be on the screen before run(), since it repaints only
 * the fields it touches.
 */
#include "entry/screens/characteristics_form.h"

#include <cstdint>

#include "entry/screen/cp866.h"
#include "entry/screen/number_text.h"
#include "entry/screens/entry_texts.h"
#include "entry/screens/layout.h"

namespace netin {
namespace {

constexpr int kBackspaceBlanks = 18;                  // a field in which Backspace was pressed
constexpr int kReachedBlanks = 16;                    // a field reached by Up or Down
constexpr int kUpFromFirstField = kMinPressureField;  // Up on field 1: field 8, not 12
// Control bytes (Ctrl with a letter, Escape, DEL): Ctrl+Z would even end a DOS text.
bool isControlByte(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

// Only these fields are held to a number when Enter is pressed. The minimum pressure takes any
// text here, although takeCounts reads it as a number too.
bool isCountField(int field) {
  return field == kSectionCountField || field == kSourceCountField ||
         field == kConsumerCountField || field == kPipeSizeCountField;
}

// The title, in inverse colours.
constexpr PlacedText kTitleLayout[] = {
    {3, 21, "", 35}, {3, 28, texts::kTitle},    {5, 10, "", 61}, {5, 15, texts::kFormHeading},
    {6, 10, "", 61}, {6, 15, texts::kFormHint},
};

}  // namespace

void showTitleAndForm(Screen& screen) {
  screen.setColours(kInverseColours);
  drawLayout(screen, kTitleLayout);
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

// With offerKept false the field starts with a single blank even when its stored text is not
// empty. Backspace needs this, or the 18 blanks it has just stored would be offered as a kept
// value.
void CharacteristicsForm::startField(bool offerKept) {
  typed_ = " ";
  keptShown_ = offerKept && entry_.keepValues && !entry_.formText[field_].empty();
  if (keptShown_) typed_ = entry_.formText[field_];
  writeLabel(field_, kInverseColours);
  writeValue(field_, typed_, kInverseColours);
}

void CharacteristicsForm::moveTo(int field) {
  writeLabel(field_, kNormalColours);
  field_ = field;
  if (!entry_.keepValues) entry_.formText[field_] = std::string(kReachedBlanks, ' ');
  writeValue(field_, entry_.formText[field_], kNormalColours);
}

bool isCountText(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return true;
  // The text " 12" is scanned from index 1 and ends at index 3, its size, so it passes; " 12a"
  // ends at 3 of 4 and is refused, as is a number that overflows.
  const NumberScan scan = scanNumber(text, first);
  return scan.found && !scan.overflow && scan.end == text.size();
}

void showFormValues(Screen& screen, const NetworkEntry& entry) {
  screen.setColours(kNormalColours);
  for (int field = 1; field <= kFormFields; ++field) {
    writeAt(screen, kFieldRowOffset + field, kValueColumn, entry.formText[field]);
  }
}

void CharacteristicsForm::run(int firstField) {
  field_ = firstField;
  startField();
  for (;;) {
    const KeyEvent key = screen_.waitKey();
    if (key.isOrdinary(kEnterKey)) {
      if (isCountField(field_) && !isCountText(typed_)) {
        screen_.showMessage(toCp866(texts::kCountNotANumber));
        screen_.beep();
        // Blanks go over the whole refused text first, since startField may write a shorter one.
        writeValue(field_, std::string(typed_.size(), ' '), kNormalColours);
        startField();
        continue;
      }
      // Enter is the one key that stores typed_; Up, Down and the other extended keys drop it.
      entry_.formText[field_] = typed_;
      writeLabel(field_, kNormalColours);
      writeValue(field_, entry_.formText[field_], kNormalColours);
      if (++field_ > kFormFields) return;
      startField();
    } else if (key.isOrdinary(kBackspaceKey)) {
      entry_.formText[field_] = std::string(kBackspaceBlanks, ' ');
      writeValue(field_, entry_.formText[field_], screen_.model().colours());
      startField(false);
    } else if (key.isExtended(kUpScan)) {
      moveTo(field_ == 1 ? kUpFromFirstField : field_ - 1);
      startField();
    } else if (key.isExtended(kDownScan)) {
      moveTo(field_ == kFormFields ? 1 : field_ + 1);
      startField();
    } else if (key.kind == KeyEvent::Kind::kExtended) {
      startField();
    } else if (isControlByte(key.code) || (!keptShown_ && typed_.size() >= kLongestFieldText)) {
      // A control byte is no text of a header line (Ctrl+Z would even end the data file for
      // its reader), and a longer text would not fit its header line.
      screen_.beep();
    } else {
      // The length limit leaves a kept value out, because this key replaces it instead of adding
      // to it.
      if (keptShown_) {
        // The kept value goes whole at the first typed key.
        writeValue(field_, std::string(typed_.size(), ' '), kInverseColours);
        typed_ = " ";
        keptShown_ = false;
      }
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
  // The whole answer is compared, so "yes" goes on without a restart.
  return answer == "y" || answer == "Y";
}

}  // namespace netin
