// The keys of a terminal, as ncurses reports them, turned into the key events of a DOS
// keyboard: ordinary characters as their CP866 bytes, the extended keys as DOS scan codes.
#ifndef ENTRY_SCREEN_CURSES_KEYS_H_
#define ENTRY_SCREEN_CURSES_KEYS_H_

#include "entry/screen/key_source.h"

namespace netin {

// The Ctrl+C character: it interrupts the run instead of being a key.
constexpr unsigned kInterruptCharacter = 3;

// A character key (a Unicode character from the terminal): Enter (CR or LF) is 13, Backspace
// and the terminal's DEL 127 are 8, other characters their CP866 byte; a character that CP866
// lacks gives no event.
KeyEvent keyForCharacter(unsigned character);

// A function key (an ncurses KEY_ code): the arrows, Home, End, PgUp, PgDn, Ins, Del and F1 to
// F12 as their scan codes; the keypad's Enter and Backspace as the ordinary keys; any other
// code gives no event.
KeyEvent keyForFunctionKey(int cursesKey);

}  // namespace netin

#endif  // ENTRY_SCREEN_CURSES_KEYS_H_
