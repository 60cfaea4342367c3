// The keys of a terminal, as ncurses reports them, turned into the key events of a DOS
// keyboard: ordinary characters as their CP866 bytes, the extended keys as DOS scan codes.
#ifndef ENTRY_SCREEN_CURSES_KEYS_H_
#define ENTRY_SCREEN_CURSES_KEYS_H_

#include <string_view>

#include "entry/screen/key_source.h"

namespace netin {

// The Ctrl+C character: it interrupts the run instead of being a key.
constexpr unsigned kInterruptCharacter = 3;

// A character key (a Unicode character from the terminal): Enter (CR or LF) is 13, Backspace
// and the terminal's DEL 127 are 8, other characters their CP866 byte; a character that CP866
// lacks gives no event.
KeyEvent keyForCharacter(unsigned character);

// The code under which a key of the numeric keypad in application mode (ESC O and a letter)
// arrives when the terminal's description does not name it: the character it stands for
// (a digit, ".", "+", "-", "*", "/", "=") above every code that ncurses gives out itself.
constexpr int kKeypadCharacterCode = 0x1000;

// Teaches the open ncurses screen the key sequences that a terminal may send although its
// description names another form or none: the cursor, editing and function keys in both the
// normal (ESC [) and the application (ESC O) encoding, and the keypad's Enter and characters
// in application mode. A sequence the description already names keeps its meaning.
void defineMissingKeySequences();

// A function key (an ncurses KEY_ code): the arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to
// F12 as their scan codes, with Shift as the keys themselves, Shift+Tab as 15, and F13 to F60
// (F1 to F12 with Shift, Ctrl, Ctrl+Shift or Alt, as xterm numbers them) as the DOS codes of
// Shift, Ctrl and Alt with F1 to F12; the keypad's Enter and Backspace as the ordinary keys, its
// characters (kKeypadCharacterCode + character) as those characters; any other code gives no
// event.
KeyEvent keyForFunctionKey(int cursesKey);

// A key that ncurses knows only by the name of its terminfo capability, such as "kLFT5"
// (Ctrl+Left): the cursor and editing keys with Shift as the keys themselves, with Ctrl or Alt
// as the DOS scan codes of those combinations; any other name gives no event.
KeyEvent keyForNamedKey(std::string_view capability);

// What follows an ESC that ncurses passed on as a character because its terminal description
// does not name the sequence (Ctrl+Right as ESC [ 1 ; 5 C under TERM=screen, for instance).
enum class EscapeTail {
  kIncomplete,    // a control sequence (ESC [ or ESC O) still waiting for its final byte
  kComplete,      // a whole control sequence
  kNotASequence,  // ESC was a key of its own and the text goes on with ordinary keys
};
EscapeTail escapeTailState(std::string_view afterEscape);

// A whole control sequence (the text after ESC, such as "[1;5C", "O5P", "[3;2~", "[Z") as a
// key: the cursor and editing keys and F1 to F12, with Shift, Ctrl and Alt in xterm's
// numbering, as keyForNamedKey and keyForFunctionKey give them. Any other sequence gives no
// event: it is a key that a DOS keyboard lacks, never text.
KeyEvent keyForEscapeSequence(std::string_view afterEscape);

}  // namespace netin

#endif  // ENTRY_SCREEN_CURSES_KEYS_H_
