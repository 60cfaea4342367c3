// The real terminal of netin, whichever the platform: the ncursesw terminal
// (curses_terminal.cc) or the Windows console (console_terminal_win32.cc), both showing the
// screen model and giving keys as the screen model expects them.
#ifndef ENTRY_SCREEN_TERMINAL_H_
#define ENTRY_SCREEN_TERMINAL_H_

#include "entry/screen/screen.h"

namespace netin {

// The messages of both terminals (standard error stream).
constexpr char kNoTerminal[] =
    "netin работает только в терминале: запустите его в окне терминала не меньше 80 x 25\n";
constexpr char kTooSmall[] =
    "netin: окно терминала слишком мало (%d x %d), нужно не меньше 80 x 25\n";
constexpr char kInterruptedRun[] = "netin: ввод прерван, данные не сохранены\n";
constexpr char kRunError[] = "netin: %s\n";
constexpr int kInterruptedStatus = 130;  // as a shell reports a run ended by Ctrl+C

// Runs the program on the real terminal and returns its exit status: 1 with a message on the
// standard error stream when the terminal cannot be used or an error ends the run, 130 after
// an interrupt (nothing is saved), otherwise the status that run returns.
int runInTerminal(int (*run)(Screen&));

}  // namespace netin

#endif  // ENTRY_SCREEN_TERMINAL_H_
