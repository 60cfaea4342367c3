/*
 * Checks how terminal input becomes the key events of a DOS keyboard, along four ways: curses key
 * codes, key names with modifiers, the raw characters after an ESC, and single characters. Cursor
 * and function keys must give extended events with a scan code, characters ordinary events with
 * their CP866 byte, and input without a DOS counterpart no event. The functions are called
 * directly with curses constants and literals, so no terminal is opened.
 */
#include "entry/screen/curses_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace netin {
namespace {

TEST(CursesKeys, ExtendedKeysArriveAsTheirDosScanCodes) {
  // The scan codes do not run on: F1 to F10 are 59 to 68, but F11 and F12 are 133 and 134.
  const std::pair<int, int> cases[] = {
      {KEY_UP, 72},   {KEY_DOWN, 80},  {KEY_LEFT, 75},  {KEY_RIGHT, 77},  {KEY_HOME, 71},
      {KEY_END, 79},  {KEY_PPAGE, 73}, {KEY_NPAGE, 81}, {KEY_IC, 82},     {KEY_DC, 83},
      {KEY_F(1), 59}, {KEY_F(2), 60},  {KEY_F(10), 68}, {KEY_F(11), 133}, {KEY_F(12), 134},
  };
  for (const auto& [cursesKey, scan] : cases) {
    EXPECT_EQ(keyForFunctionKey(cursesKey), KeyEvent::extended(static_cast<std::uint8_t>(scan)))
        << cursesKey;
  }
  EXPECT_EQ(keyForFunctionKey(KEY_ENTER), KeyEvent::ordinary(13));
  EXPECT_EQ(keyForFunctionKey(KEY_BACKSPACE), KeyEvent::ordinary(8));
  // With Shift the cursor keys stay themselves; F13 on are F1 to F12 with Shift (84 to 93,
  // 135, 136), Ctrl (94 to 103, 137, 138), Ctrl+Shift (as Ctrl) and Alt (104 to 113, 139, 140).
  const std::pair<int, int> modified[] = {
      {KEY_SR, 72},     {KEY_SF, 80},    {KEY_SLEFT, 75},  {KEY_SRIGHT, 77}, {KEY_BTAB, 15},
      {KEY_F(13), 84},  {KEY_F(22), 93}, {KEY_F(23), 135}, {KEY_F(24), 136}, {KEY_F(25), 94},
      {KEY_F(36), 138}, {KEY_F(37), 94}, {KEY_F(49), 104}, {KEY_F(58), 113}, {KEY_F(60), 140},
  };
  for (const auto& [cursesKey, scan] : modified) {
    EXPECT_EQ(keyForFunctionKey(cursesKey), KeyEvent::extended(static_cast<std::uint8_t>(scan)))
        << cursesKey;
  }
  // Code 61 would open a sixth group, for which there is no modifier.
  EXPECT_TRUE(keyForFunctionKey(KEY_F(61)).isNone());
  EXPECT_TRUE(keyForFunctionKey(KEY_MOUSE).isNone());
  // The keypad's characters in application mode, taught to ncurses under these codes.
  EXPECT_EQ(keyForFunctionKey(kKeypadCharacterCode + '7'), KeyEvent::ordinary('7'));
  EXPECT_EQ(keyForFunctionKey(kKeypadCharacterCode + '.'), KeyEvent::ordinary('.'));
}

TEST(CursesKeys, NamedKeysWithModifiersArriveAsTheirDosScanCodes) {
  // The digit at the end of a name is the modifier: 2 Shift, 3 Alt, 5 Ctrl, 6 Ctrl+Shift, 7
  // Ctrl+Alt. Ctrl wins over Shift (kEND6 gives 117), and Alt wins over Ctrl (kRIT7 gives 157).
  const std::pair<const char*, int> cases[] = {
      {"kUP", 72},    {"kUP2", 72},   {"kUP5", 141},  {"kDN5", 145},  {"kLFT5", 115},
      {"kRIT5", 116}, {"kHOM5", 119}, {"kEND6", 117}, {"kPRV5", 132}, {"kNXT5", 118},
      {"kLFT3", 155}, {"kRIT7", 157}, {"kDC3", 163},  {"kIC5", 146},
  };
  for (const auto& [name, scan] : cases) {
    EXPECT_EQ(keyForNamedKey(name), KeyEvent::extended(static_cast<std::uint8_t>(scan))) << name;
  }
  EXPECT_TRUE(keyForNamedKey("kUP8").isNone());
  EXPECT_TRUE(keyForNamedKey("kmous").isNone());
}

TEST(CursesKeys, SequencesThatTheTerminalDescriptionLacksAreKeysNeverText) {
  // A tail is what follows the ESC. In "[1;5C" the 5 is the modifier Ctrl and C the right arrow,
  // hence 116; in "[24;2~" the 24 names F12 and the 2 is Shift, hence 136.
  const std::pair<const char*, int> cases[] = {
      {"[1;5C", 116},  {"[1;5D", 115},  {"[1;2A", 72}, {"[1;3B", 160}, {"[1;5H", 119},
      {"[1;6F", 117},  {"[C", 77},      {"OA", 72},    {"O5C", 116},   {"[3;5~", 147},
      {"[5;3~", 153},  {"[2~", 82},     {"[1;2P", 84}, {"[1;5Q", 95},  {"[15;5~", 98},
      {"[24;2~", 136}, {"[17;3~", 109}, {"[Z", 15},    {"[1;8C", 157},
  };
  for (const auto& [tail, scan] : cases) {
    EXPECT_EQ(escapeTailState(tail), EscapeTail::kComplete) << tail;
    EXPECT_EQ(keyForEscapeSequence(tail), KeyEvent::extended(static_cast<std::uint8_t>(scan)))
        << tail;
  }
  // Complete but of no DOS key: no event at all.
  for (const char* tail : {"[200~", "[?1;2c", "[M", "Ox"}) {
    EXPECT_EQ(escapeTailState(tail), EscapeTail::kComplete) << tail;
    EXPECT_TRUE(keyForEscapeSequence(tail).isNone()) << tail;
  }
  // These may still grow into a sequence, so they are neither a key nor text yet; the empty tail
  // is an ESC with nothing behind it so far.
  for (const char* tail : {"", "[", "[1;", "[1;5", "O"}) {
    EXPECT_EQ(escapeTailState(tail), EscapeTail::kIncomplete) << tail;
  }
  // ESC as a key of its own, followed by ordinary keys.
  for (const char* tail : {"x", "1", "[1;5C2"}) {
    // "[1;5C2" is refused as a whole, because a character follows the finished sequence.
    EXPECT_EQ(escapeTailState(tail), EscapeTail::kNotASequence) << tail;
  }
}

TEST(CursesKeys, CharactersArriveAsTheirCp866Bytes) {
  EXPECT_EQ(keyForCharacter('\r'), KeyEvent::ordinary(13));
  EXPECT_EQ(keyForCharacter('\n'), KeyEvent::ordinary(13));
  // Terminals send 127 or 8 for Backspace, and both must arrive as 8.
  EXPECT_EQ(keyForCharacter(127), KeyEvent::ordinary(8));
  EXPECT_EQ(keyForCharacter(8), KeyEvent::ordinary(8));
  EXPECT_EQ(keyForCharacter('N'), KeyEvent::ordinary('N'));
  EXPECT_EQ(keyForCharacter(U'Н'), KeyEvent::ordinary(0x8D));
  EXPECT_EQ(keyForCharacter(U'я'), KeyEvent::ordinary(0xEF));
  EXPECT_EQ(keyForCharacter(U'ё'), KeyEvent::ordinary(0xF1));
  // A typed character that CP866 lacks gives no event, so no substitute such as '?' is typed for
  // it.
  EXPECT_TRUE(keyForCharacter(U'€').isNone());
}

}  // namespace
}  // namespace netin
