#include "entry/screen/curses_terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "entry/screen/cp866.h"
#include "entry/screen/curses_keys.h"

namespace netin {
namespace {

constexpr char kUnknownTerminal[] =
    "netin: не могу работать с терминалом \"%s\" (переменная TERM)\n";
constexpr char kNoUtf8[] = "netin: терминал должен работать в кодировке UTF-8\n";

constexpr char kFallbackTerminal[] = "xterm";
constexpr int kIdleMilliseconds = 30;
// How long the rest of a control sequence may take to follow its ESC.
constexpr int kSequenceMilliseconds = 50;
constexpr std::size_t kLongestSequence = 16;
constexpr wint_t kEscapeCharacter = 27;

// The signal that ends the run, 0 while none came.
volatile std::sig_atomic_t gSignalled = 0;

extern "C" void noteSignal(int number) { gSignalled = number; }

// Set up before ncurses starts, so that ncurses keeps these handlers instead of its own.
void catchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  // A signal while the data file is written does not cut a system call short: the save ends
  // whole (or fails for a reason of its own), and the key loop notices the signal after it.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(number, &action, nullptr);
}

bool utf8Locale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  // The terminal is taken to be UTF-8; only the program's own character handling needs it.
  return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr &&
         std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// A pseudo-terminal whose size was never set reports 0 x 0, and ncurses would then take the
// size from the terminal's description (24 rows for an xterm): such a terminal is taken for
// the full 80 x 25 screen instead of being refused. A size given by LINES and COLUMNS stays.
void takeUnknownSizeAsFullScreen() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || (size.ws_row != 0 && size.ws_col != 0)) {
    return;
  }
  setenv("LINES", "25", 0);
  setenv("COLUMNS", "80", 0);
}

// Whether the current terminal's description can move the cursor to a row and column.
bool canPlaceCursor() {
  char capability[] = "cup";
  const char* value = tigetstr(capability);
  return value != nullptr && value != reinterpret_cast<char*>(-1);
}

short cursesColour(int dosColour) {
  static constexpr short kColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                        COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return kColours[dosColour & 7];
}

CursesTerminal* gOpenTerminal = nullptr;

extern "C" void restoreAtExit() {
  if (gOpenTerminal != nullptr) gOpenTerminal->close();
}

}  // namespace

std::string CursesTerminal::open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return kNoTerminal;
  if (!utf8Locale()) return kNoUtf8;
  catchEndingSignals();
  takeUnknownSizeAsFullScreen();
  // Without TERM, or when the terminal it names cannot place the cursor, the terminal is taken
  // for an xterm: every terminal emulator of today understands its sequences.
  const char* name = std::getenv("TERM");
  const bool named = name != nullptr && name[0] != '\0';
  SCREEN* screen = newterm(named ? name : kFallbackTerminal, stdout, stdin);
  if (screen == nullptr) {
    char message[300];
    std::snprintf(message, sizeof message, kUnknownTerminal, named ? name : "");
    return message;
  }
  if (!canPlaceCursor() && named) {
    endwin();
    delscreen(screen);
    screen = newterm(kFallbackTerminal, stdout, stdin);
    if (screen == nullptr) {
      char message[300];
      std::snprintf(message, sizeof message, kUnknownTerminal, name);
      return message;
    }
  }
  open_ = true;
  int rows = 0, columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < kScreenRows || columns < kScreenColumns) {
    close();
    char message[200];
    std::snprintf(message, sizeof message, kTooSmall, columns, rows);
    return message;
  }
  gOpenTerminal = this;
  static bool registered = false;
  if (!registered) registered = std::atexit(restoreAtExit) == 0;
  raw();  // Ctrl+C arrives as a character; Ctrl+S and Ctrl+Q are keys, not flow control
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  defineMissingKeySequences();
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  curs_set(0);
  colour_ = has_colors();
  if (colour_) start_color();
  redrawAll_ = true;
  return "";
}

void CursesTerminal::close() {
  if (!open_) return;
  open_ = false;
  if (gOpenTerminal == this) gOpenTerminal = nullptr;
  curs_set(1);
  endwin();
}

KeyEvent CursesTerminal::pollKey() {
  for (;;) {
    if (gSignalled != 0) throw Interrupted{static_cast<int>(gSignalled)};
    wint_t value = 0;
    const int status = get_wch(&value);
    if (status == ERR) return KeyEvent::none();
    if (status == KEY_CODE_YES) {
      if (value == KEY_RESIZE) {
        redrawAll_ = true;
        return KeyEvent::none();
      }
      KeyEvent key = keyForFunctionKey(static_cast<int>(value));
      if (key.isNone()) {
        const char* name = keyname(static_cast<int>(value));
        if (name != nullptr) key = keyForNamedKey(name);
      }
      if (!key.isNone()) return key;
      continue;  // a key that a DOS keyboard does not have
    }
    if (value == kInterruptCharacter) throw Interrupted{Interrupted::kInterruptSignal};
    if (value == kEscapeCharacter) {
      const KeyEvent key = escapeOrSequence();
      if (!key.isNone()) return key;
      continue;
    }
    const KeyEvent key = keyForCharacter(static_cast<unsigned>(value));
    if (!key.isNone()) return key;
  }
}

// After an ESC that ncurses passed on: the control sequence it begins, read to its final
// byte, as its key (or no key); or, when nothing of a sequence follows, the Escape key, the
// character after it being kept for the next read.
KeyEvent CursesTerminal::escapeOrSequence() {
  std::string tail;
  while (tail.size() < kLongestSequence) {
    timeout(kSequenceMilliseconds);
    wint_t next = 0;
    const int status = get_wch(&next);
    nodelay(stdscr, TRUE);
    if (status == ERR) break;
    if (status == KEY_CODE_YES || next > 0x7E || next < 0x20) {
      if (status == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      } else {
        unget_wch(static_cast<wchar_t>(next));
      }
      break;
    }
    tail += static_cast<char>(next);
    switch (escapeTailState(tail)) {
      case EscapeTail::kComplete:
        return keyForEscapeSequence(tail);
      case EscapeTail::kNotASequence:
        if (tail.size() == 1) {
          unget_wch(static_cast<wchar_t>(next));
          return KeyEvent::ordinary(kEscapeKey);
        }
        return KeyEvent::none();  // a broken sequence is dropped, not typed
      case EscapeTail::kIncomplete:
        break;
    }
  }
  // A sequence cut short is dropped as well; ESC alone is the Escape key.
  return tail.empty() ? KeyEvent::ordinary(kEscapeKey) : KeyEvent::none();
}

void CursesTerminal::idle() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  // A terminal that has gone away without a hang-up signal reports it here, at once and
  // for ever; the run then ends as after Ctrl+C.
  if (::poll(&input, 1, kIdleMilliseconds) > 0 &&
      (input.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    if (gSignalled == 0) gSignalled = Interrupted::kHangUpSignal;
  }
}

short CursesTerminal::pairFor(const Colours& colours) {
  const auto key = std::make_pair(colours.foreground & 7, colours.background & 7);
  if (auto found = pairs_.find(key); found != pairs_.end()) return found->second;
  const auto pair = static_cast<short>(pairs_.size() + 1);
  if (pair >= COLOR_PAIRS) return 0;
  init_pair(pair, cursesColour(key.first), cursesColour(key.second));
  pairs_[key] = pair;
  return pair;
}

void CursesTerminal::show(const ScreenModel& model) {
  if (!open_ || (!redrawAll_ && model.revision() == shownRevision_)) return;
  if (redrawAll_) clearok(stdscr, TRUE);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = model.cell(row, column);
      wchar_t text[2] = {static_cast<wchar_t>(cp866Glyph(cell.byte)), L'\0'};
      attr_t attributes = A_NORMAL;
      short pair = 0;
      if (colour_) {
        pair = pairFor(cell.colours);
        if (cell.colours.foreground >= 8) attributes |= A_BOLD;
      } else if (cell.colours.background != kBlack) {
        attributes |= A_REVERSE;
      }
      cchar_t shown;
      setcchar(&shown, text, attributes, pair, nullptr);
      mvadd_wch(row - 1, column - 1, &shown);  // the last cell cannot advance: not an error
    }
  }
  move(model.cursorRow() - 1, std::min(model.cursorColumn(), kScreenColumns) - 1);
  curs_set(model.cursorVisible() ? 1 : 0);
  refresh();
  shownRevision_ = model.revision();
  redrawAll_ = false;
}

void CursesTerminal::beep() {
  if (open_) ::beep();
}

void writeOut(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void writeError(std::string_view utf8) { std::fwrite(utf8.data(), 1, utf8.size(), stderr); }

int runInTerminal(const TerminalRun& run) {
  CursesTerminal terminal;
  if (const std::string problem = terminal.open(); !problem.empty()) {
    std::fputs(problem.c_str(), stderr);
    return 1;
  }
  try {
    Screen screen(terminal, terminal);
    std::string lastWords;
    const int status = run(screen, lastWords);
    terminal.close();
    writeError(lastWords);
    return status;
  } catch (const Interrupted& interrupted) {
    terminal.close();
    std::fputs(kInterruptedRun, stderr);
    return kSignalStatusBase + interrupted.signal;
  } catch (const std::exception& error) {
    terminal.close();
    std::fprintf(stderr, kRunError, error.what());
    return 1;
  }
}

}  // namespace netin
