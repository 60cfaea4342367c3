// The keys of the Windows console, as its key events report them (virtual-key code, the
// character typed and the state of Shift, Ctrl and Alt), turned into the key events of a DOS
// keyboard: ordinary characters as their CP866 bytes, the extended keys as DOS scan codes.
// Plain code without the Windows API, so that the mapping is tested on every platform.
#ifndef ENTRY_SCREEN_CONSOLE_KEYS_H_
#define ENTRY_SCREEN_CONSOLE_KEYS_H_

#include <cstdint>

#include "entry/screen/key_source.h"

namespace netin {

// A key press of the console (KEY_EVENT_RECORD), with the Windows values of its fields.
struct ConsoleKeyPress {
  std::uint16_t virtualKey = 0;  // VK_ code
  char16_t character = 0;        // the character typed, 0 for a key without one
  std::uint32_t controlState = 0;
};

// Windows' values of the fields used here.
namespace vk {
constexpr std::uint16_t kBack = 0x08, kTab = 0x09, kReturn = 0x0D, kPrior = 0x21, kNext = 0x22,
                        kEnd = 0x23, kHome = 0x24, kLeft = 0x25, kUp = 0x26, kRight = 0x27,
                        kDown = 0x28, kInsert = 0x2D, kDelete = 0x2E, kF1 = 0x70, kF12 = 0x7B;
}  // namespace vk
namespace control {
constexpr std::uint32_t kRightAlt = 0x01, kLeftAlt = 0x02, kRightCtrl = 0x04, kLeftCtrl = 0x08,
                        kShift = 0x10;
}  // namespace control

struct ConsoleKey {
  KeyEvent key;            // none for a key that a DOS keyboard does not have
  bool interrupt = false;  // Ctrl+C: the run ends instead
};

// The arrows, Home, End, PgUp, PgDn, Ins and Del (also those of the numeric keypad with Num
// Lock off) as their scan codes, with Shift as the keys themselves and with Ctrl or Alt as the
// DOS codes of those combinations; F1 to F12 likewise (Shift, Ctrl and Alt with them as DOS
// numbers them); Shift+Tab as 15. Every other key counts by its character: Enter 13,
// Backspace 8, Ctrl+C an interrupt, other characters their CP866 byte; a character that CP866
// lacks, and a key without one, give no event. A character typed with Ctrl and Alt together
// (AltGr) is taken as typed.
ConsoleKey keyForConsolePress(const ConsoleKeyPress& press);

}  // namespace netin

#endif  // ENTRY_SCREEN_CONSOLE_KEYS_H_
