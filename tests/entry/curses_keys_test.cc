#include "entry/screen/curses_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace netin {
namespace {

TEST(CursesKeys, ExtendedKeysArriveAsTheirDosScanCodes) {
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
  EXPECT_TRUE(keyForFunctionKey(KEY_F(13)).isNone());
  // The keypad's characters in application mode, taught to ncurses under these codes.
  EXPECT_EQ(keyForFunctionKey(kKeypadCharacterCode + '7'), KeyEvent::ordinary('7'));
  EXPECT_EQ(keyForFunctionKey(kKeypadCharacterCode + '.'), KeyEvent::ordinary('.'));
}

TEST(CursesKeys, CharactersArriveAsTheirCp866Bytes) {
  EXPECT_EQ(keyForCharacter('\r'), KeyEvent::ordinary(13));
  EXPECT_EQ(keyForCharacter('\n'), KeyEvent::ordinary(13));
  EXPECT_EQ(keyForCharacter(127), KeyEvent::ordinary(8));
  EXPECT_EQ(keyForCharacter(8), KeyEvent::ordinary(8));
  EXPECT_EQ(keyForCharacter('N'), KeyEvent::ordinary('N'));
  EXPECT_EQ(keyForCharacter(U'Н'), KeyEvent::ordinary(0x8D));
  EXPECT_EQ(keyForCharacter(U'я'), KeyEvent::ordinary(0xEF));
  EXPECT_EQ(keyForCharacter(U'ё'), KeyEvent::ordinary(0xF1));
  EXPECT_TRUE(keyForCharacter(U'€').isNone());
}

}  // namespace
}  // namespace netin
