#include "entry/screen/curses_keys.h"

#include <curses.h>

#include "entry/screen/cp866.h"

namespace netin {

KeyEvent keyForCharacter(unsigned character) {
  if (character == '\r' || character == '\n') return KeyEvent::ordinary(kEnterKey);
  if (character == 0x7F || character == 0x08) return KeyEvent::ordinary(kBackspaceKey);
  const int byte = unicodeToCp866(static_cast<char32_t>(character));
  if (byte < 0) return KeyEvent::none();
  return KeyEvent::ordinary(static_cast<std::uint8_t>(byte));
}

KeyEvent keyForFunctionKey(int cursesKey) {
  if (cursesKey >= KEY_F(1) && cursesKey <= KEY_F(10)) {
    return KeyEvent::extended(static_cast<std::uint8_t>(kF1Scan + (cursesKey - KEY_F(1))));
  }
  switch (cursesKey) {
    case KEY_ENTER:
      return KeyEvent::ordinary(kEnterKey);
    case KEY_BACKSPACE:
      return KeyEvent::ordinary(kBackspaceKey);
    case KEY_UP:
      return KeyEvent::extended(kUpScan);
    case KEY_DOWN:
      return KeyEvent::extended(kDownScan);
    case KEY_LEFT:
      return KeyEvent::extended(kLeftScan);
    case KEY_RIGHT:
      return KeyEvent::extended(kRightScan);
    case KEY_HOME:
    case KEY_FIND:  // Home on terminals that send the editing-keypad code
      return KeyEvent::extended(kHomeScan);
    case KEY_END:
    case KEY_SELECT:  // End, likewise
      return KeyEvent::extended(kEndScan);
    case KEY_PPAGE:
      return KeyEvent::extended(kPageUpScan);
    case KEY_NPAGE:
      return KeyEvent::extended(kPageDownScan);
    case KEY_IC:
      return KeyEvent::extended(kInsertScan);
    case KEY_DC:
      return KeyEvent::extended(kDeleteScan);
    case KEY_F(11):
      return KeyEvent::extended(kF11Scan);
    case KEY_F(12):
      return KeyEvent::extended(kF12Scan);
    default:
      return KeyEvent::none();
  }
}

}  // namespace netin
