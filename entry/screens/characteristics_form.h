// The first screen of a run: the title, the twelve-field form of the network's general
// characteristics with its key-by-key editor, and the confirmation question after it.
#ifndef ENTRY_SCREENS_CHARACTERISTICS_FORM_H_
#define ENTRY_SCREENS_CHARACTERISTICS_FORM_H_

#include <string>

#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// Field i stands on row 7 + i: its text "Укажите" and label from column 8, its value from
// column 60.
constexpr int kFieldRowOffset = 7;
constexpr int kLabelColumn = 8;
constexpr int kValueColumn = 60;

// Writes the title (inverse) and the twelve field labels (normal colours).
void showTitleAndForm(Screen& screen);

// The form's editor. Keys: Enter confirms the field (its text is a blank followed by what was
// typed) and goes to the next one; Backspace sets the field to 18 blanks and starts it again;
// Up and Down leave the field as it was and go to the field above or below (Up from field 1
// goes to field 8, Down from field 12 to field 1), which then holds 16 blanks; another
// extended key starts the field again; any other key is typed into the field, as far as a
// header line of the data file holds, and except Ctrl+Z, which would end that file (both
// beep).
class CharacteristicsForm {
 public:
  CharacteristicsForm(Screen& screen, NetworkEntry& entry) : screen_(screen), entry_(entry) {}

  // Fills entry.formText; returns when the form is left by Enter on field 12.
  void run();

 private:
  void startField();
  void writeLabel(int field, Colours colours);
  void writeValue(int field, const std::string& text, Colours colours);
  void moveTo(int field);  // Up or Down to another field

  Screen& screen_;
  NetworkEntry& entry_;
  int field_ = 1;
  std::string typed_;  // the edit text: a blank, then the keys typed since the field started
};

// The confirmation: beep, the request to check the entry (row 22) and the question (row 23)
// in inverse colours. Returns true when the answer is exactly "y" or "Y" (start again).
bool confirmationAsksRestart(Screen& screen);

}  // namespace netin

#endif  // ENTRY_SCREENS_CHARACTERISTICS_FORM_H_
