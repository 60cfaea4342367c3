/*
 * Translates what a Unix terminal delivers into DOS key events. Characters become CP866 bytes,
 * while curses key codes, terminfo key names and raw escape sequences become scan codes. Raw
 * sequences are first judged by escapeTailState() and then split into numbers and a final byte,
 * which lead back to the same name and function-key tables, so a key gives the same event by
 * either route. defineMissingKeySequences() instead teaches curses the common sequences, so that
 * they arrive as key codes.
 */
#include "entry/screen/curses_keys.h"

#include <curses.h>

#include <string>
#include <vector>

#include "entry/screen/cp866.h"

namespace netin {

// Carriage return and line feed both count as Enter, 7F and 08 both as Backspace, as terminals
// differ in what they send. Other control codes pass as their own byte, Tab as 9 for instance.
KeyEvent keyForCharacter(unsigned character) {
  if (character == '\r' || character == '\n') return KeyEvent::ordinary(kEnterKey);
  if (character == 0x7F || character == 0x08) return KeyEvent::ordinary(kBackspaceKey);
  const int byte = unicodeToCp866(static_cast<char32_t>(character));
  if (byte < 0) return KeyEvent::none();
  return KeyEvent::ordinary(static_cast<std::uint8_t>(byte));
}

// Needs curses to be started already, since ncurses keeps key definitions with the current screen.
void defineMissingKeySequences() {
  struct Sequence {
    const char* text;
    int code;
  };
  static constexpr Sequence kSequences[] = {
      {"\033[A", KEY_UP},      {"\033OA", KEY_UP},      {"\033[B", KEY_DOWN},
      {"\033OB", KEY_DOWN},    {"\033[C", KEY_RIGHT},   {"\033OC", KEY_RIGHT},
      {"\033[D", KEY_LEFT},    {"\033OD", KEY_LEFT},    {"\033[H", KEY_HOME},
      {"\033OH", KEY_HOME},    {"\033[1~", KEY_HOME},   {"\033[7~", KEY_HOME},
      {"\033[F", KEY_END},     {"\033OF", KEY_END},     {"\033[4~", KEY_END},
      {"\033[8~", KEY_END},    {"\033[2~", KEY_IC},     {"\033[3~", KEY_DC},
      {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},  {"\033OP", KEY_F(1)},
      {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)},  {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},
      {"\033[14~", KEY_F(4)},  {"\033[15~", KEY_F(5)},  {"\033[17~", KEY_F(6)},
      {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},  {"\033[20~", KEY_F(9)},
      {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
      {"\033OM", KEY_ENTER},
  };
  for (const Sequence& sequence : kSequences) {
    // A result of 0 means that the sequence is unbound. A positive result is a binding from the
    // terminal's own description, and -1 a clash with a longer bound sequence; both are left
    // alone.
    if (key_defined(sequence.text) == 0) define_key(sequence.text, sequence.code);
  }
  // The keypad in application mode: ESC O p to ESC O y are the digits 0 to 9.
  static constexpr char kKeypadLetters[] = "pqrstuvwxynkmjoX";
  // Paired with the letters by position: p with 0, n with the point, X with the equals sign. Both
  // strings must keep the same length.
  static constexpr char kKeypadCharacters[] = "0123456789.+-*/=";
  for (int k = 0; kKeypadLetters[k] != '\0'; ++k) {
    const char text[] = {'\033', 'O', kKeypadLetters[k], '\0'};
    // The character travels inside a private key code, from which keyForFunctionKey() subtracts
    // the base again.
    if (key_defined(text) == 0) define_key(text, kKeypadCharacterCode + kKeypadCharacters[k]);
  }
}

KeyEvent keyForFunctionKey(int cursesKey) {
  // Accepts the characters 1 to 7F above the base; the base itself, which would be character 0, is
  // left out.
  if (cursesKey > kKeypadCharacterCode && cursesKey < kKeypadCharacterCode + 0x80) {
    return KeyEvent::ordinary(static_cast<std::uint8_t>(cursesKey - kKeypadCharacterCode));
  }
  if (cursesKey >= KEY_F(1) && cursesKey <= KEY_F(10)) {
    return KeyEvent::extended(static_cast<std::uint8_t>(kF1Scan + (cursesKey - KEY_F(1))));
  }
  if (cursesKey >= KEY_F(13) && cursesKey <= KEY_F(60)) {
    // Twelve keys each with Shift, Ctrl, Ctrl+Shift (taken as Ctrl) and Alt.
    static constexpr int kTenthScans[] = {84, 94, 94, 104};        // F1 to F10 with them
    static constexpr int kEleventhScans[] = {135, 137, 137, 139};  // F11; F12 one higher
    // KEY_F(29) has index 16, so group 1 and key 4: 94 + 4 = 98, Ctrl+F5. The last one, KEY_F(60),
    // has index 47, so group 3 and key 11: 139 + 1 = 140, Alt+F12.
    const int index = cursesKey - KEY_F(13);
    const int group = index / 12, key = index % 12;
    const int scan = key < 10 ? kTenthScans[group] + key : kEleventhScans[group] + (key - 10);
    return KeyEvent::extended(static_cast<std::uint8_t>(scan));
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
    // From here to Shift+Del, Shift makes no difference to the scan code. curses reports Shift+Up
    // and Shift+Down as its scroll codes KEY_SR and KEY_SF.
    case KEY_SR:
      return KeyEvent::extended(kUpScan);
    case KEY_SF:
      return KeyEvent::extended(kDownScan);
    case KEY_SLEFT:
      return KeyEvent::extended(kLeftScan);
    case KEY_SRIGHT:
      return KeyEvent::extended(kRightScan);
    case KEY_SHOME:
      return KeyEvent::extended(kHomeScan);
    case KEY_SEND:
      return KeyEvent::extended(kEndScan);
    case KEY_SPREVIOUS:
      return KeyEvent::extended(kPageUpScan);
    case KEY_SNEXT:
      return KeyEvent::extended(kPageDownScan);
    case KEY_SIC:
      return KeyEvent::extended(kInsertScan);
    case KEY_SDC:
      return KeyEvent::extended(kDeleteScan);
    case KEY_BTAB:
      return KeyEvent::extended(kShiftTabScan);
    case KEY_F(11):
      return KeyEvent::extended(kF11Scan);
    case KEY_F(12):
      return KeyEvent::extended(kF12Scan);
    default:
      return KeyEvent::none();
  }
}

// Takes a terminfo name with an optional modifier digit behind it: "kUP" gives 72, "kUP5" gives
// 141 and "kUP3" gives 152. Unknown names and other endings give no event.
KeyEvent keyForNamedKey(std::string_view capability) {
  struct Named {
    std::string_view name;
    std::uint8_t plain, withCtrl, withAlt;
  };
  // The same scan codes as kEditingKeys in console_keys.cc; a change in one table belongs in the
  // other too.
  static constexpr Named kKeys[] = {
      {"kUP", 72, 141, 152},  {"kDN", 80, 145, 160},  {"kLFT", 75, 115, 155},
      {"kRIT", 77, 116, 157}, {"kHOM", 71, 119, 151}, {"kEND", 79, 117, 159},
      {"kPRV", 73, 132, 153}, {"kNXT", 81, 118, 161}, {"kIC", 82, 146, 162},
      {"kDC", 83, 147, 163},
  };
  for (const Named& key : kKeys) {
    // No name in the table begins with another, so at most one entry can match.
    if (!capability.starts_with(key.name)) continue;
    const std::string_view modifier = capability.substr(key.name.size());
    // xterm's modifier numbers: 2 Shift, 3 Alt, 4 Alt+Shift, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt.
    if (modifier.empty() || modifier == "2") return KeyEvent::extended(key.plain);
    if (modifier == "5" || modifier == "6") return KeyEvent::extended(key.withCtrl);
    if (modifier == "3" || modifier == "4" || modifier == "7") {
      return KeyEvent::extended(key.withAlt);
    }
  }
  return KeyEvent::none();
}

namespace {

// The byte classes of a control sequence: parameter and intermediate bytes may repeat, and one
// final byte ends it. The three ranges do not overlap.
bool isParameterByte(char c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(char c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(char c) { return c >= 0x40 && c <= 0x7E; }

// The numbers of a sequence's parameters ("1;5" gives 1 and 5; an empty one is 0).
std::vector<int> parameters(std::string_view text) {
  // Starts with one 0, so that numbers[0] exists even for an empty text.
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 1000) {
      // A digit is added only while the number is below 1000, so a long run of digits stops at
      // 9999 at most and cannot overflow.
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

// A cursor or editing key by its terminfo name with xterm's modifier number (1 or 0 none).
KeyEvent namedWithModifier(const char* name, int modifier) {
  std::string capability = name;
  // keyForNamedKey() knows no modifier above 7, so 8 and higher are taken as 7 and end in the Alt
  // column.
  if (modifier >= 2) capability += std::to_string(modifier >= 8 ? 7 : modifier);
  return keyForNamedKey(capability);
}

// F1 to F12 with xterm's modifier number, as ncurses numbers them from F13 on.
KeyEvent functionWithModifier(int number, int modifier) {
  static constexpr int kGroupOffsets[] = {0, 0, 12, 48, 48, 24, 36, 48, 48};  // by modifier
  // F5 with modifier 5 becomes KEY_F(5 + 24) = KEY_F(29), which keyForFunctionKey() reads as
  // Ctrl+F5. Numbers beyond the table count as Alt, as they do in namedWithModifier().
  const int offset = modifier >= 0 && modifier <= 8 ? kGroupOffsets[modifier] : 48;
  return keyForFunctionKey(KEY_F(number + offset));
}

// Serves both forms, ESC O and ESC [, once the caller has found the modifier.
KeyEvent keyForFinalLetter(char final, int modifier) {
  switch (final) {
    case 'A':
      return namedWithModifier("kUP", modifier);
    case 'B':
      return namedWithModifier("kDN", modifier);
    case 'C':
      return namedWithModifier("kRIT", modifier);
    case 'D':
      return namedWithModifier("kLFT", modifier);
    case 'H':
      return namedWithModifier("kHOM", modifier);
    case 'F':
      return namedWithModifier("kEND", modifier);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // The four letters are consecutive, so R gives 2 + 1 = 3, F3.
      return functionWithModifier(final - 'P' + 1, modifier);
    case 'Z':
      return KeyEvent::extended(kShiftTabScan);
    default:
      return KeyEvent::none();
  }
}

// ESC [ n ; m ~: the editing keys and the function keys by their number n.
KeyEvent keyForTildeNumber(int number, int modifier) {
  switch (number) {
    case 1:
    case 7:
      return namedWithModifier("kHOM", modifier);
    case 2:
      return namedWithModifier("kIC", modifier);
    case 3:
      return namedWithModifier("kDC", modifier);
    case 4:
    case 8:
      return namedWithModifier("kEND", modifier);
    case 5:
      return namedWithModifier("kPRV", modifier);
    case 6:
      return namedWithModifier("kNXT", modifier);
    default:
      break;
  }
  // F1 to F5 are 11 to 15, F6 to F10 17 to 21, F11 and F12 23 and 24.
  static constexpr int kFunctionNumbers[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  // The position gives the key: 17 stands at k = 5 and is F6. The gaps in the numbering, 16 and
  // 22, match nothing and give no event.
  for (int k = 0; k < 12; ++k) {
    if (kFunctionNumbers[k] == number) return functionWithModifier(k + 1, modifier);
  }
  return KeyEvent::none();
}

}  // namespace

// Judges the bytes read so far after an ESC, so a reader can tell whether to wait for more.
// Nothing after the ESC counts as incomplete, since a sequence may still follow.
EscapeTail escapeTailState(std::string_view afterEscape) {
  if (afterEscape.empty()) return EscapeTail::kIncomplete;
  const char introducer = afterEscape[0];
  if (introducer != '[' && introducer != 'O') return EscapeTail::kNotASequence;
  for (std::size_t k = 1; k < afterEscape.size(); ++k) {
    const char c = afterEscape[k];
    if (isFinalByte(c)) {
      // The final byte has to be the last one: "[A" is complete, "[AB" is no sequence.
      return k + 1 == afterEscape.size() ? EscapeTail::kComplete : EscapeTail::kNotASequence;
    }
    if (!isParameterByte(c) && !isIntermediateByte(c)) return EscapeTail::kNotASequence;
  }
  // Reached with a beginning such as "[1;5", which lacks its final byte.
  return EscapeTail::kIncomplete;
}

// "[1;5C" gives the numbers 1 and 5 and the final C, so "kRIT5" and scan code 116. "[3~" has no
// second number, so modifier 0 and plain Del, 83.
KeyEvent keyForEscapeSequence(std::string_view afterEscape) {
  if (escapeTailState(afterEscape) != EscapeTail::kComplete) return KeyEvent::none();
  const char final = afterEscape.back();
  // Cuts off the introducer and the final byte. A complete sequence has at least these two, so the
  // length cannot fall below 0.
  const std::vector<int> numbers = parameters(afterEscape.substr(1, afterEscape.size() - 2));
  // In this form the first number is the modifier itself; without one it is 0, a plain key.
  if (afterEscape[0] == 'O') return keyForFinalLetter(final, numbers[0]);  // ESC O 5 C
  const int modifier = numbers.size() > 1 ? numbers[1] : 0;
  if (final == '~') return keyForTildeNumber(numbers[0], modifier);
  return keyForFinalLetter(final, modifier);
}

}  // namespace netin
