/*
 * Turns one console key press into a DOS key event by trying the kinds of key in turn: the editing
 * keys by virtual-key code, then F1 to F12, then Shift+Tab, and last the character typed. The
 * order matters, since a keypad digit leaves the editing-key search and has to end up as a
 * character.
 */
#include "entry/screen/console_keys.h"

#include "entry/screen/cp866.h"

namespace netin {
namespace {

constexpr char16_t kCtrlC = 3;
constexpr char16_t kDel = 0x7F;

// The values index EditingKey::scans, so their order must stay that of the scan codes there.
enum Modifier { kPlain, kWithCtrl, kWithAlt };

bool withCtrl(std::uint32_t state) {
  return (state & (control::kLeftCtrl | control::kRightCtrl)) != 0;
}
bool withAlt(std::uint32_t state) {
  return (state & (control::kLeftAlt | control::kRightAlt)) != 0;
}

// Ctrl and Alt together count as Alt.
Modifier modifierOf(std::uint32_t state) {
  if (withAlt(state)) return kWithAlt;
  return withCtrl(state) ? kWithCtrl : kPlain;
}

struct EditingKey {
  std::uint16_t virtualKey;
  std::uint8_t scans[3];  // plain (and with Shift), with Ctrl, with Alt
};
constexpr EditingKey kEditingKeys[] = {
    {vk::kUp, {72, 141, 152}},     {vk::kDown, {80, 145, 160}}, {vk::kLeft, {75, 115, 155}},
    {vk::kRight, {77, 116, 157}},  {vk::kHome, {71, 119, 151}}, {vk::kEnd, {79, 117, 159}},
    {vk::kPrior, {73, 132, 153}},  {vk::kNext, {81, 118, 161}}, {vk::kInsert, {82, 146, 162}},
    {vk::kDelete, {83, 147, 163}},
};

// F1 to F10: 59, with Shift 84, with Ctrl 94, with Alt 104 and on; F11 and F12: 133, 135, 137,
// 139 and one higher.
std::uint8_t functionKeyScan(int index, std::uint32_t state) {
  const bool shift = (state & control::kShift) != 0;
  const Modifier modifier = modifierOf(state);
  const int group = modifier == kWithAlt ? 3 : modifier == kWithCtrl ? 2 : shift ? 1 : 0;
  static constexpr int kTenthScans[] = {59, 84, 94, 104};
  static constexpr int kEleventhScans[] = {133, 135, 137, 139};
  // Index 0 is F1, and the caller admits 0 to 11. Alt+F5 gives 104 + 4 = 108, Ctrl+F12 gives 137 +
  // (11 - 10) = 138.
  const int scan = index < 10 ? kTenthScans[group] + index : kEleventhScans[group] + (index - 10);
  return static_cast<std::uint8_t>(scan);
}

}  // namespace

ConsoleKey keyForConsolePress(const ConsoleKeyPress& press) {
  const bool altGr = withCtrl(press.controlState) && withAlt(press.controlState);
  for (const EditingKey& key : kEditingKeys) {
    if (key.virtualKey != press.virtualKey) continue;
    // The keypad with Num Lock on types its digit or point instead.
    if (press.character >= u'0' && press.character <= u'9') break;
    // The decimal key types a point or a comma, depending on the keyboard layout. The break ends
    // the table search alone, so the character is still handled below.
    if (press.character == u'.' || press.character == u',') break;
    return {KeyEvent::extended(key.scans[modifierOf(press.controlState)])};
  }
  if (press.virtualKey >= vk::kF1 && press.virtualKey <= vk::kF12) {
    return {KeyEvent::extended(functionKeyScan(press.virtualKey - vk::kF1, press.controlState))};
  }
  if (press.virtualKey == vk::kTab && (press.controlState & control::kShift) != 0 && !altGr) {
    return {KeyEvent::extended(kShiftTabScan)};
  }
  const char16_t c = press.character;
  if (c == 0) return {};
  if (c == kCtrlC && !altGr) return {KeyEvent::none(), true};
  if (c == u'\r' || c == u'\n') return {KeyEvent::ordinary(kEnterKey)};
  if (c == u'\b' || c == kDel) return {KeyEvent::ordinary(kBackspaceKey)};
  const int byte = unicodeToCp866(static_cast<char32_t>(c));
  // Half of a surrogate pair is dropped here too, as the CP866 table holds no such code.
  if (byte < 0) return {};
  return {KeyEvent::ordinary(static_cast<std::uint8_t>(byte))};
}

}  // namespace netin
