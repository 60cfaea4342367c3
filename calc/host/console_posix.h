// The real console of netcalc on a POSIX host: output straight to the controlling terminal
// (the standard error stream when there is none, never the standard output), answers read
// from the standard input, and single keys read from the terminal without echo.
#ifndef CALC_HOST_CONSOLE_POSIX_H_
#define CALC_HOST_CONSOLE_POSIX_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "calc/host/console.h"

namespace netcalc {

class PosixConsole : public Console {
 public:
  // input: where answers and keys come from; fallback: where the console text goes when the
  // terminal at terminalPath cannot be opened. Both stay owned by the caller.
  explicit PosixConsole(std::FILE* input = stdin, std::FILE* fallback = stderr,
                        const char* terminalPath = "/dev/tty");
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void write(std::string_view utf8) override;

  // A last line without its line end still counts as an answer; false only when nothing
  // at all is left.
  bool readLine(std::string& line) override;

  // When the input is a terminal it is switched to non-canonical, no-echo mode for the one
  // key (and back, also when SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the program meanwhile);
  // Enter gives 13. Otherwise the next character of the input is taken as it stands: CR is
  // Enter (with the LF of a CR LF passed over), a bare LF is no key and is passed over. A
  // UTF-8 character arrives as its CP866 byte; one that CP866 lacks is ignored; a byte that
  // cannot begin a UTF-8 character is taken as a CP866 byte; end of input gives ESC (27). On
  // a terminal, the rest of an escape sequence (arrow keys, function keys) is consumed and
  // the whole key ignored.
  int readKey() override;

  // True when the console text goes to the terminal rather than the fallback stream.
  bool onTerminal() const { return terminal_ >= 0; }

  // Whether the standard error stream is a terminal, that is, read by a person rather than
  // kept by a program.
  static bool errorsOnTerminal();

 private:
  int nextCharacter(bool fromTerminal);
  // The last key was the CR of a piped line end: an LF right after it belongs to it.
  bool lineEndPending_ = false;
  void skipEscapeSequence();

  std::FILE* input_;
  std::FILE* fallback_;
  int terminal_ = -1;  // the terminal's file descriptor for output, or -1
};

}  // namespace netcalc

#endif  // CALC_HOST_CONSOLE_POSIX_H_
