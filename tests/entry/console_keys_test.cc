// The Windows console's key presses as netin's key events, tested on every platform. The
// expected codes are those of a DOS keyboard: the scan codes of the extended keys and their
// combinations with Shift, Ctrl and Alt as the PC BIOS reports them.
#include "entry/screen/console_keys.h"

#include <gtest/gtest.h>

namespace netin {
namespace {

constexpr std::uint32_t kShift = control::kShift;
constexpr std::uint32_t kCtrl = control::kLeftCtrl;
constexpr std::uint32_t kAlt = control::kLeftAlt;
constexpr std::uint32_t kAltGr = control::kRightAlt | control::kLeftCtrl;  // as Windows gives it

KeyEvent keyOf(std::uint16_t virtualKey, char16_t character = 0, std::uint32_t state = 0) {
  const ConsoleKey key = keyForConsolePress({virtualKey, character, state});
  EXPECT_FALSE(key.interrupt);
  return key.key;
}

TEST(ConsoleKeysTest, ExtendedKeysGiveTheirDosScanCodes) {
  struct Case {
    std::uint16_t virtualKey;
    std::uint32_t state;
    std::uint8_t scan;
  };
  const Case cases[] = {
      {vk::kUp, 0, 72},          {vk::kDown, 0, 80},       {vk::kLeft, 0, 75},
      {vk::kRight, 0, 77},       {vk::kHome, 0, 71},       {vk::kEnd, 0, 79},
      {vk::kPrior, 0, 73},       {vk::kNext, 0, 81},       {vk::kInsert, 0, 82},
      {vk::kDelete, 0, 83},      {vk::kF1, 0, 59},         {vk::kF1 + 9, 0, 68},
      {vk::kF1 + 10, 0, 133},    {vk::kF12, 0, 134},       {vk::kUp, kShift, 72},
      {vk::kLeft, kCtrl, 115},   {vk::kRight, kCtrl, 116}, {vk::kHome, kCtrl, 119},
      {vk::kEnd, kCtrl, 117},    {vk::kPrior, kCtrl, 132}, {vk::kNext, kCtrl, 118},
      {vk::kUp, kAlt, 152},      {vk::kDelete, kAlt, 163}, {vk::kF1, kShift, 84},
      {vk::kF1 + 9, kCtrl, 103}, {vk::kF1 + 2, kAlt, 106}, {vk::kF1 + 10, kShift, 135},
      {vk::kF12, kCtrl, 138},    {vk::kF12, kAlt, 140},    {vk::kTab, kShift, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(keyOf(c.virtualKey, 0, c.state), KeyEvent::extended(c.scan))
        << "virtual key " << c.virtualKey << " state " << c.state;
  }
}

TEST(ConsoleKeysTest, CharactersGiveTheirCp866Bytes) {
  EXPECT_EQ(keyOf(vk::kReturn, u'\r'), KeyEvent::ordinary(kEnterKey));
  EXPECT_EQ(keyOf(vk::kReturn, u'\n', kCtrl), KeyEvent::ordinary(kEnterKey));
  EXPECT_EQ(keyOf(vk::kBack, u'\b'), KeyEvent::ordinary(kBackspaceKey));
  EXPECT_EQ(keyOf(0x1B, 0x1B), KeyEvent::ordinary(kEscapeKey));
  EXPECT_EQ(keyOf(vk::kTab, u'\t'), KeyEvent::ordinary(9));
  EXPECT_EQ(keyOf('N', u'N', kShift), KeyEvent::ordinary('N'));
  EXPECT_EQ(keyOf('Y', u'Н', kShift), KeyEvent::ordinary(0x8D));  // Cyrillic capital En
  EXPECT_EQ(keyOf('D', u'в'), KeyEvent::ordinary(0xA2));
  EXPECT_EQ(keyOf(0xDE, u'ё'), KeyEvent::ordinary(0xF1));
  EXPECT_EQ(keyOf('E', u'€', kAltGr), KeyEvent::none());         // CP866 has no euro sign
  EXPECT_EQ(keyOf('Q', u'@', kAltGr), KeyEvent::ordinary('@'));  // AltGr types characters
  // The keypad with Num Lock on types its digit, with Num Lock off it is the cursor key.
  EXPECT_EQ(keyOf(0x68, u'8'), KeyEvent::ordinary('8'));
  EXPECT_EQ(keyOf(vk::kUp, u'8'), KeyEvent::ordinary('8'));
  EXPECT_EQ(keyOf(vk::kDelete, u'.'), KeyEvent::ordinary('.'));
}

TEST(ConsoleKeysTest, KeysADosKeyboardLacksGiveNothing) {
  EXPECT_EQ(keyOf(0x10, 0, kShift), KeyEvent::none());  // Shift alone
  EXPECT_EQ(keyOf(0x11, 0, kCtrl), KeyEvent::none());   // Ctrl alone
  EXPECT_EQ(keyOf(0x5B), KeyEvent::none());             // the Windows key
  EXPECT_EQ(keyOf('C', 0, kCtrl | kAlt), KeyEvent::none());
}

TEST(ConsoleKeysTest, CtrlCInterrupts) {
  const ConsoleKey key = keyForConsolePress({'C', 3, kCtrl});
  EXPECT_TRUE(key.interrupt);
  EXPECT_TRUE(key.key.isNone());
}

}  // namespace
}  // namespace netin
