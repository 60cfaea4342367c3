// The real terminal of netin, whichever the platform: the ncursesw terminal
// (curses_terminal.cc) or the Windows console (console_terminal_win32.cc), both showing the
// screen model and giving keys as the screen model expects them.
#ifndef ENTRY_SCREEN_TERMINAL_H_
#define ENTRY_SCREEN_TERMINAL_H_

#include <functional>
#include <string>
#include <string_view>

#include "entry/screen/screen.h"

namespace netin {

// The messages of both terminals (standard error stream).
constexpr char kNoTerminal[] =
    "netin работает только в терминале: запустите его в окне терминала не меньше 80 x 25\n";
constexpr char kTooSmall[] =
    "netin: окно терминала слишком мало (%d x %d), нужно не меньше 80 x 25\n";
constexpr char kInterruptedRun[] = "netin: ввод прерван, данные не сохранены\n";
constexpr char kRunError[] = "netin: %s\n";
constexpr int kSignalStatusBase = 128;  // a run ended by signal n ends with 128 + n

// A run on the screen: returns the exit status and may leave its last words (UTF-8), which
// are written to the standard error stream once the terminal is given back.
using TerminalRun = std::function<int(Screen&, std::string& lastWords)>;

// Runs the program on the real terminal and returns its exit status: 1 with a message on the
// standard error stream when the terminal cannot be used or an error ends the run; after an
// interrupt that the run does not handle itself, kInterruptedRun and 128 + the signal;
// otherwise the status that the run returns.
int runInTerminal(const TerminalRun& run);

// A text (UTF-8) on the standard output (or error) stream, as the console of the host shows
// it; usable without a terminal.
void writeOut(std::string_view utf8);
void writeError(std::string_view utf8);

}  // namespace netin

#endif  // ENTRY_SCREEN_TERMINAL_H_
