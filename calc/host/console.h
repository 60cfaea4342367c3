// The console of netcalc as the calculation sees it: direct output that the standard
// output cannot redirect, answers read line by line, and one key at a time for the page
// prompt. The real console is console_posix.cc; tests use a scripted one.
#ifndef CALC_HOST_CONSOLE_H_
#define CALC_HOST_CONSOLE_H_

#include <string>
#include <string_view>

namespace netcalc {

class Console {
 public:
  virtual ~Console() = default;

  // Writes UTF-8 text as it stands ("\n\r" pairs included).
  virtual void write(std::string_view utf8) = 0;

  // Reads one answer without its line end (CR LF or LF). Returns false at end of input.
  virtual bool readLine(std::string& line) = 0;

  // One key without echo and without Enter, as its CP866 byte (0..255).
  // End of input counts as ESC (27).
  virtual int readKey() = 0;
};

// printf into a std::string: the console and message patterns are C printf patterns.
std::string formatText(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace netcalc

#endif  // CALC_HOST_CONSOLE_H_
