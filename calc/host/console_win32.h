// The real console of netcalc on Windows: output straight to the console window (CONOUT$,
// the standard error stream when the program has no console, never the standard output) in
// UTF-16, so that Cyrillic shows whatever the console's code page; answers read from the
// standard input; single keys read from the console without echo and without Enter.
#ifndef CALC_HOST_CONSOLE_WIN32_H_
#define CALC_HOST_CONSOLE_WIN32_H_

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

#include "calc/host/console.h"

namespace netcalc {

class Win32Console : public Console {
 public:
  // input: where piped answers and keys come from (in binary mode); fallback: where the
  // console text goes, as UTF-8 bytes, when there is no console window. Both stay owned by
  // the caller.
  explicit Win32Console(std::FILE* input = stdin, std::FILE* fallback = stderr);
  ~Win32Console() override;
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  void write(std::string_view utf8) override;

  // From a console: the typed line (in UTF-16, given as UTF-8), a line that is only Ctrl+Z
  // being the end of input as at a Windows prompt. From a pipe or a file: the bytes of the
  // next line as they stand. A last line without its line end still counts as an answer.
  bool readLine(std::string& line) override;

  // From a console: one key press, read in a mode without line input and echo (restored
  // afterwards, also when Ctrl+C or the closing of the window ends the program meanwhile);
  // Enter gives 13, a character its CP866 byte, keys without a character (arrows, function
  // keys) and characters that CP866 lacks are ignored. From a pipe or a file: as the POSIX
  // console, the next character, a line end (CR, LF or CR LF) being one Enter and a UTF-8
  // character its CP866 byte. End of input gives ESC (27).
  int readKey() override;

  bool onConsole() const { return output_ != nullptr; }

 private:
  int readConsoleKey();
  int readPipedKey();

  std::FILE* input_;
  std::FILE* fallback_;
  void* output_ = nullptr;  // the console's output handle (CONOUT$), or null
  std::string pending_;     // console text that ends inside a UTF-8 sequence
  bool lineEndPending_ = false;
};

// The standard output and error streams: UTF-16 to the console window when the stream is one,
// otherwise their UTF-8 bytes as they stand (the streams in binary mode, so that a line end
// stays one LF as on Linux).
std::ostream& win32OutputStream();
std::ostream& win32ErrorStream();

}  // namespace netcalc

#endif  // CALC_HOST_CONSOLE_WIN32_H_
