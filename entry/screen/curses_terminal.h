// The real terminal of netin, on ncurses (wide characters): it shows the screen model in UTF-8
// with its colours and cursor, reads keys without waiting and rings the bell. The terminal is
// restored on every way out: normal end, Ctrl+C (or the terminal going away), error.
#ifndef ENTRY_SCREEN_CURSES_TERMINAL_H_
#define ENTRY_SCREEN_CURSES_TERMINAL_H_

#include <map>
#include <string>
#include <utility>

#include "entry/screen/key_source.h"
#include "entry/screen/screen.h"

namespace netin {

class CursesTerminal : public KeySource, public Display {
 public:
  CursesTerminal() = default;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override { close(); }

  // Takes over the terminal. Returns an empty text, or (with the terminal left as it was) the
  // message why it cannot be used: no terminal, no UTF-8, or fewer than 80 x 25 cells.
  std::string open();
  // Gives the terminal back as it was; does nothing when it is not open.
  void close();

  // Throws Interrupted after Ctrl+C, an interrupt, hang-up or termination signal.
  KeyEvent pollKey() override;
  // Waits up to a few hundredths of a second for input; notes a terminal that has gone away,
  // so that the next pollKey throws Interrupted.
  void idle() override;
  void show(const ScreenModel& model) override;
  void beep() override;

 private:
  short pairFor(const Colours& colours);
  KeyEvent escapeOrSequence();

  bool open_ = false;
  bool colour_ = false;
  bool redrawAll_ = true;
  unsigned long shownRevision_ = 0;
  std::map<std::pair<int, int>, short> pairs_;
};

// Runs the program on the real terminal and returns its exit status: 1 with a message on the
// standard error stream when the terminal cannot be used or an error ends the run, 130 after
// an interrupt (nothing is saved), otherwise the status that run returns.
int runInTerminal(int (*run)(Screen&));

}  // namespace netin

#endif  // ENTRY_SCREEN_CURSES_TERMINAL_H_
