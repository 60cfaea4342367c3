// The keyboard as netin sees it: key events read without waiting, each an ordinary key with
// its CP866 byte or an extended key with its DOS scan code.
#ifndef ENTRY_SCREEN_KEY_SOURCE_H_
#define ENTRY_SCREEN_KEY_SOURCE_H_

#include <cstdint>

namespace netin {

struct KeyEvent {
  enum class Kind { kNone, kOrdinary, kExtended };
  Kind kind = Kind::kNone;
  std::uint8_t code = 0;  // CP866 byte of an ordinary key, scan code of an extended one

  static KeyEvent none() { return {}; }
  static KeyEvent ordinary(std::uint8_t byte) { return {Kind::kOrdinary, byte}; }
  static KeyEvent extended(std::uint8_t scanCode) { return {Kind::kExtended, scanCode}; }
  bool isNone() const { return kind == Kind::kNone; }
  bool isOrdinary(std::uint8_t byte) const { return kind == Kind::kOrdinary && code == byte; }
  bool isExtended(std::uint8_t scan) const { return kind == Kind::kExtended && code == scan; }
  bool operator==(const KeyEvent&) const = default;
};

// Ordinary codes.
constexpr std::uint8_t kEnterKey = 13;
constexpr std::uint8_t kBackspaceKey = 8;
constexpr std::uint8_t kEscapeKey = 27;
// DOS scan codes of the extended keys.
constexpr std::uint8_t kUpScan = 72;
constexpr std::uint8_t kDownScan = 80;
constexpr std::uint8_t kLeftScan = 75;
constexpr std::uint8_t kRightScan = 77;
constexpr std::uint8_t kHomeScan = 71;
constexpr std::uint8_t kEndScan = 79;
constexpr std::uint8_t kPageUpScan = 73;
constexpr std::uint8_t kPageDownScan = 81;
constexpr std::uint8_t kInsertScan = 82;
constexpr std::uint8_t kDeleteScan = 83;
constexpr std::uint8_t kShiftTabScan = 15;
constexpr std::uint8_t kF1Scan = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kF11Scan = 133;
constexpr std::uint8_t kF12Scan = 134;

// Thrown out of pollKey when the user interrupts the program (Ctrl+C) or the terminal goes
// away: the run ends at once, after saving what it can. The signal is the POSIX number of
// what ended it (2 Ctrl+C or SIGINT, 1 a hang-up or a terminal gone, 15 SIGTERM, 3 SIGQUIT);
// the exit status is 128 + signal, as a shell reports a run ended by it.
struct Interrupted {
  int signal = kInterruptSignal;
  static constexpr int kInterruptSignal = 2;
  static constexpr int kHangUpSignal = 1;
  static constexpr int kTerminateSignal = 15;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key event, or none at once if no key waits.
  // Throws Interrupted when the run is to end.
  virtual KeyEvent pollKey() = 0;
  // Called by a loop that waits for a key after pollKey found none, so that a real keyboard
  // can rest a moment instead of spinning.
  virtual void idle() = 0;
};

// The output side of the terminal: showing the screen model and ringing the bell.
class ScreenModel;
class Display {
 public:
  virtual ~Display() = default;
  // Brings the terminal up to date with the model (cheap when nothing changed).
  virtual void show(const ScreenModel& model) = 0;
  // The tone of 200 Hz for 20 clock ticks, as well as the terminal can give it.
  virtual void beep() = 0;
};

}  // namespace netin

#endif  // ENTRY_SCREEN_KEY_SOURCE_H_
