/*
 * Runs the program inside a console screen buffer of its own and gives the old one back
 * afterwards. runInTerminal() opens the terminal, hands it to Screen both as key source and as
 * display, and turns the outcome into an exit status. Console events arrive in noteInterrupt() on
 * a thread that Windows starts; it leaves a signal number in gInterrupted, and pollKey() throws it
 * as Interrupted on the run's own thread. In the other direction gRunEnded tells a waiting handler
 * that the process may end.
 */
#include "entry/screen/console_terminal_win32.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "entry/screen/console_keys.h"

namespace netin {
namespace {

constexpr DWORD kIdleMilliseconds = 30;
// 20 clock ticks of 1/18.2 s.
constexpr DWORD kBeepFrequency = 200;
constexpr DWORD kBeepMilliseconds = 1099;

// The signal number that stands for the console's event, 0 while none came.
volatile LONG gInterrupted = 0;
// Set once the run has saved what it could and given the console back.
volatile LONG gRunEnded = 0;
// Windows ends the process when the handler of a closing event returns, at the latest after
// about five seconds: the handler waits for the run to save the entry, within that time.
constexpr DWORD kClosingWaitMilliseconds = 4500;

// Works on another thread than the run, so it leaves the terminal alone and just passes a number
// over.
BOOL WINAPI noteInterrupt(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  const LONG signal = event == CTRL_CLOSE_EVENT ? Interrupted::kHangUpSignal
                      : closing                 ? Interrupted::kTerminateSignal
                                                : Interrupted::kInterruptSignal;
  // The exchange happens only while the value is 0, so the first event decides the exit status:
  // closing the window after Ctrl+Break does not change it.
  InterlockedCompareExchange(&gInterrupted, signal, 0);
  if (closing) {
    // Looks at gRunEnded every 50 ms, at most 4500 / 50 = 90 times, and returns early once the run
    // is done.
    for (DWORD waited = 0; !gRunEnded && waited < kClosingWaitMilliseconds; waited += 50) {
      Sleep(50);
    }
  }
  return TRUE;  // the key loop ends the run and gives the console back
}

// GetConsoleMode() fails for a file or a pipe, which is how a redirected stream is told from a
// console.
bool isConsole(HANDLE handle, DWORD* mode) {
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, mode);
}

// A message on a standard stream: UTF-16 to a console window, else UTF-8 bytes.
void writeTo(DWORD stream, std::string_view utf8) {
  const HANDLE error = GetStdHandle(stream);
  DWORD mode = 0;
  if (isConsole(error, &mode)) {
    // The first call just measures the text. Its length is passed explicitly, so no closing zero
    // is needed or counted; an empty text gives size 0 and writes nothing.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    DWORD written = 0;
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  WriteFile(error, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

// The terminal to restore if the process leaves through exit(), which does not run the destructors
// of local objects. open() sets it and close() clears it.
Win32ConsoleTerminal* gOpenTerminal = nullptr;

extern "C" void restoreAtExit() {
  if (gOpenTerminal != nullptr) gOpenTerminal->close();
}

}  // namespace

std::string Win32ConsoleTerminal::open() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inputMode = 0, outputMode = 0;
  // Both streams have to be consoles; this is checked before anything is changed.
  if (!isConsole(input, &inputMode) || !isConsole(output, &outputMode)) return kNoTerminal;

  HANDLE buffer =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) return kNoTerminal;
  // On failure this call gives 0 x 0, which the next check turns down as too small.
  const COORD largest = GetLargestConsoleWindowSize(buffer);
  if (largest.X < kScreenColumns || largest.Y < kScreenRows) {
    CloseHandle(buffer);
    char message[200];
    std::snprintf(message, sizeof message, kTooSmall, largest.X, largest.Y);
    return message;
  }
  // The window first shrinks into the buffer's new size, then fills it.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer, &info)) {
    // Windows refuses a buffer smaller than its window, hence the shrinking first. The edges are
    // inclusive: a window 120 columns wide gives min(119, 79) = 79, that is 80 columns, while one
    // of 60 keeps its 59.
    const SMALL_RECT window{
        0, 0,
        static_cast<SHORT>(std::min(info.srWindow.Right - info.srWindow.Left, kScreenColumns - 1)),
        static_cast<SHORT>(std::min(info.srWindow.Bottom - info.srWindow.Top, kScreenRows - 1))};
    SetConsoleWindowInfo(buffer, TRUE, &window);
  }
  SetConsoleScreenBufferSize(buffer, COORD{kScreenColumns, kScreenRows});
  const SMALL_RECT full{0, 0, kScreenColumns - 1, kScreenRows - 1};
  SetConsoleWindowInfo(buffer, TRUE, &full);
  if (!SetConsoleActiveScreenBuffer(buffer)) {
    CloseHandle(buffer);
    return kNoTerminal;
  }
  // Keys as they are pressed: no line input, no echo, Ctrl+C a key; no mouse selection.
  SetConsoleMode(input, ENABLE_EXTENDED_FLAGS | ENABLE_WINDOW_INPUT);
  // With processed input off, Ctrl+C comes to pollKey() as a key; the handler is there for
  // Ctrl+Break and the closing events.
  SetConsoleCtrlHandler(noteInterrupt, TRUE);
  CONSOLE_CURSOR_INFO cursor{25, FALSE};
  SetConsoleCursorInfo(buffer, &cursor);

  input_ = input;
  original_ = output;
  buffer_ = buffer;
  inputMode_ = inputMode;
  // Set after the last step that can return a message, so close() does nothing after a failed
  // open().
  open_ = true;
  gOpenTerminal = this;
  // Keeps repeated calls of open() from registering the exit function again.
  static bool registered = false;
  if (!registered) registered = std::atexit(restoreAtExit) == 0;
  redrawAll_ = true;
  return "";
}

// May be called repeatedly: runInTerminal(), the destructor and the exit function can all reach
// it, and the first call does the work.
void Win32ConsoleTerminal::close() {
  if (!open_) return;
  open_ = false;
  if (gOpenTerminal == this) gOpenTerminal = nullptr;
  SetConsoleMode(static_cast<HANDLE>(input_), inputMode_);
  SetConsoleActiveScreenBuffer(static_cast<HANDLE>(original_));
  CloseHandle(static_cast<HANDLE>(buffer_));
  // Removed last: once the old input mode is back, Ctrl+C can be an event again whose default
  // action ends the process, and until here the handler still catches it.
  SetConsoleCtrlHandler(noteInterrupt, FALSE);
}

// Reads on past records that give no key, and returns none once the queue is empty. The interrupt
// is checked first on every turn, so a held key with many repeats cannot delay it.
KeyEvent Win32ConsoleTerminal::pollKey() {
  for (;;) {
    if (gInterrupted != 0) throw Interrupted{static_cast<int>(gInterrupted)};
    if (repeatsLeft_ > 0) {
      --repeatsLeft_;
      return repeated_;
    }
    const HANDLE input = static_cast<HANDLE>(input_);
    DWORD waiting = 0;
    // ReadConsoleInputW() would block on an empty queue, so the count is asked first.
    if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return KeyEvent::none();
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input, &record, 1, &got) || got == 0) return KeyEvent::none();
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      redrawAll_ = true;
      continue;
    }
    if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& press = record.Event.KeyEvent;
    const ConsoleKey key =
        keyForConsolePress({press.wVirtualKeyCode, static_cast<char16_t>(press.uChar.UnicodeChar),
                            press.dwControlKeyState});
    if (key.interrupt) throw Interrupted{Interrupted::kInterruptSignal};
    if (key.key.isNone()) continue;
    if (press.wRepeatCount > 1) {
      repeated_ = key.key;
      // A record with a repeat count of 3 gives its key now and twice more from the top of the
      // loop.
      repeatsLeft_ = press.wRepeatCount - 1;
    }
    return key.key;
  }
}

// Returns early when input arrives. The wait relies on pollKey() having emptied the queue, since
// unread records end it at once.
void Win32ConsoleTerminal::idle() {
  WaitForSingleObject(static_cast<HANDLE>(input_), kIdleMilliseconds);
}

void Win32ConsoleTerminal::show(const ScreenModel& model) {
  // An unchanged revision means an unchanged picture, unless the console was opened or resized
  // since the last drawing.
  if (!open_ || (!redrawAll_ && model.revision() == shownRevision_)) return;
  const HANDLE buffer = static_cast<HANDLE>(buffer_);
  drawConsoleCells(model, cells_);
  CHAR_INFO shown[kScreenRows * kScreenColumns];
  for (std::size_t k = 0; k < cells_.size(); ++k) {
    shown[k].Char.UnicodeChar = static_cast<WCHAR>(cells_[k].character);
    shown[k].Attributes = cells_[k].attributes;
  }
  // Not const, because the call writes back the rectangle it really filled.
  SMALL_RECT area{0, 0, kScreenColumns - 1, kScreenRows - 1};
  WriteConsoleOutputW(buffer, shown, COORD{kScreenColumns, kScreenRows}, COORD{0, 0}, &area);
  const ConsoleCursor cursor = consoleCursor(model);
  SetConsoleCursorPosition(
      buffer, COORD{static_cast<SHORT>(cursor.column), static_cast<SHORT>(cursor.row)});
  CONSOLE_CURSOR_INFO cursorInfo{25, cursor.visible ? TRUE : FALSE};
  SetConsoleCursorInfo(buffer, &cursorInfo);
  shownRevision_ = model.revision();
  redrawAll_ = false;
}

// Beep() returns when the tone has ended, so the run stands still for about 1.1 s.
void Win32ConsoleTerminal::beep() {
  if (open_) Beep(kBeepFrequency, kBeepMilliseconds);
}

void writeOut(std::string_view utf8) { writeTo(STD_OUTPUT_HANDLE, utf8); }

void writeError(std::string_view utf8) { writeTo(STD_ERROR_HANDLE, utf8); }

int runInTerminal(const TerminalRun& run) {
  Win32ConsoleTerminal terminal;
  if (const std::string problem = terminal.open(); !problem.empty()) {
    writeError(problem);
    return 1;
  }
  try {
    Screen screen(terminal, terminal);
    std::string lastWords;
    const int status = run(screen, lastWords);
    // Closed before the message is written, so that the text lands in the user's own screen buffer
    // and not in the one that disappears.
    terminal.close();
    writeError(lastWords);
    InterlockedExchange(&gRunEnded, 1);
    return status;
  } catch (const Interrupted& interrupted) {
    terminal.close();
    writeError(kInterruptedRun);
    InterlockedExchange(&gRunEnded, 1);
    return kSignalStatusBase + interrupted.signal;
  } catch (const std::exception& error) {
    terminal.close();
    InterlockedExchange(&gRunEnded, 1);
    char message[600];
    std::snprintf(message, sizeof message, kRunError, error.what());
    writeError(message);
    return 1;
  }
}

}  // namespace netin
