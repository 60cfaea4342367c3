// The two conversions between netin's numbers (32-bit reals) and text: numberText, the one
// form in which every number is shown and saved, and leadingNumber, the number at the start
// of a typed text.
#ifndef ENTRY_SCREEN_NUMBER_TEXT_H_
#define ENTRY_SCREEN_NUMBER_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace netin {

// The text of a value: a sign place (a blank for zero or more, "-" below zero), then the
// magnitude rounded to 7 significant digits (an eighth digit of 5 or more rounds up), trailing
// zeros dropped. Fixed form while at most seven digits stand before the point and the last
// digit at most seven places after it, without a "0" before a leading point (" .73"); else
// exponent form (" 1.45E-06", " 1E+07"). Zero is " 0".
// REQUIRES: value is finite (a value beyond the range is shown as the largest real).
std::string numberText(float value);

// numberText without the sign place of a value of zero or more ("25", ".73", "-5"): a number
// as a field holds it when it was typed.
std::string shownNumber(float value);

// What reading a number from the start of a text found.
struct NumberScan {
  float value = 0;
  std::size_t end = 0;    // index of the first character not read (blanks after it skipped)
  bool found = false;     // a number (at least a digit, a point or a sign) was read
  bool overflow = false;  // the number lies beyond the range of a 32-bit real
};

// Reads the number at text[start...]: blanks, tabs, CR and LF are skipped wherever they stand
// (also between digits); "&H" or "&O" (either case) introduces hexadecimal or octal digits;
// otherwise an optional sign, digits, an optional point with digits and an optional exponent
// of E or D (either case) with optional sign and digits. Reading stops at the first character
// that cannot continue the number. A value beyond the range of a real is reported as overflow
// and held as the largest real of its sign.
NumberScan scanNumber(std::string_view text, std::size_t start = 0);

// The value of the number at the start of a text, 0 when the text has none (empty, blanks,
// letters). Never fails: a value beyond the range gives the largest real of its sign.
float leadingNumber(std::string_view text);

// A real used as a count, an index or a screen row: the nearest integer, a half going to the
// even neighbour (2.5 gives 2, 3.5 gives 4). Loops over a count run from 1 while the loop
// value does not exceed the count, so a count of 2.5 makes two passes.
// REQUIRES: |value| < 2^31.
int roundedIndex(float value);

// How many passes a loop over a count makes: it runs from 1 while the loop value does not
// exceed the count, so 2.5 (and 2.9) make two passes and a count below 1 none. A count above
// the capacity of the table that the loop walks gives the capacity, so that no loop can
// address a slot that does not exist.
int passCount(float count, int capacity);

}  // namespace netin

#endif  // ENTRY_SCREEN_NUMBER_TEXT_H_
