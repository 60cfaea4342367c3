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
// header line of the data file holds, except a control key (Ctrl with a letter, Escape),
// which is no text of a header line (both beep). A count field (7, 9, 10, 11) takes Enter
// only on a number (blanks alone count as 0): any other text, "abc" or "12a", gets a
// message on row 25 with a beep, and the field starts again. (A count that netcalc cannot
// take, 2.5 or 0 sections, is caught by the check before saving.)
//
// When the entry keeps its values (an opened network), every field starts holding its text:
// Enter keeps it, the first typed key replaces it, Backspace empties it, and Up or Down reach
// a field without emptying it.
class CharacteristicsForm {
 public:
  CharacteristicsForm(Screen& screen, NetworkEntry& entry) : screen_(screen), entry_(entry) {}

  // Fills entry.formText from the given field on; returns when the form is left by Enter on
  // field 12.
  void run(int firstField = 1);

 private:
  void startField(bool offerKept = true);
  void writeLabel(int field, Colours colours);
  void writeValue(int field, const std::string& text, Colours colours);
  void moveTo(int field);  // Up or Down to another field

  Screen& screen_;
  NetworkEntry& entry_;
  int field_ = 1;
  std::string typed_;       // the edit text: a blank, then the keys typed since the field started
  bool keptShown_ = false;  // typed_ is the kept value, not yet replaced
};

// Whether the text of a count field is a number and nothing else (blanks alone are 0).
bool isCountText(const std::string& text);

// Writes every field's value at column 60 in normal colours (an entry that keeps its values).
void showFormValues(Screen& screen, const NetworkEntry& entry);

// The confirmation: beep, the request to check the entry (row 22) and the question (row 23)
// in inverse colours. Returns true when the answer is exactly "y" or "Y" (start again).
bool confirmationAsksRestart(Screen& screen);

}  // namespace netin

#endif  // ENTRY_SCREENS_CHARACTERISTICS_FORM_H_
