// The real terminal of netin on Windows: a console screen buffer of its own, 80 x 25, showing
// the screen model with its DOS colours and cursor (console_cells.h), keys read without
// waiting from the console input (console_keys.h), and the tone of the beep. The console is
// given back as it was on every way out: normal end, Ctrl+C or Ctrl+Break, error.
#ifndef ENTRY_SCREEN_CONSOLE_TERMINAL_WIN32_H_
#define ENTRY_SCREEN_CONSOLE_TERMINAL_WIN32_H_

#include <string>

#include "entry/screen/console_cells.h"
#include "entry/screen/key_source.h"
#include "entry/screen/screen.h"
#include "entry/screen/terminal.h"

namespace netin {

class Win32ConsoleTerminal : public KeySource, public Display {
 public:
  Win32ConsoleTerminal() = default;
  Win32ConsoleTerminal(const Win32ConsoleTerminal&) = delete;
  Win32ConsoleTerminal& operator=(const Win32ConsoleTerminal&) = delete;
  ~Win32ConsoleTerminal() override { close(); }

  // Takes over the console. Returns an empty text, or (with the console left as it was) the
  // message why it cannot be used: no console, or a window that cannot show 80 x 25 cells.
  std::string open();
  void close();

  // Throws Interrupted after Ctrl+C, Ctrl+Break or the closing of the window.
  KeyEvent pollKey() override;
  void idle() override;
  void show(const ScreenModel& model) override;
  void beep() override;

 private:
  bool open_ = false;
  void* input_ = nullptr;
  void* original_ = nullptr;  // the screen buffer shown before
  void* buffer_ = nullptr;    // netin's own
  unsigned long inputMode_ = 0;
  bool redrawAll_ = true;
  unsigned long shownRevision_ = 0;
  KeyEvent repeated_;  // a key held down: its further repeats
  int repeatsLeft_ = 0;
  ConsoleCells cells_{};
};

}  // namespace netin

#endif  // ENTRY_SCREEN_CONSOLE_TERMINAL_WIN32_H_
