// DOS text as the programs' files hold it: CP866 bytes, lines ending CR LF, Ctrl-Z ending
// the text. The system's own texts are UTF-8 in the source and on the console; they are
// turned into CP866 only where they enter a file.
#ifndef CALC_HOST_DOS_TEXT_H_
#define CALC_HOST_DOS_TEXT_H_

#include <ostream>
#include <string>
#include <string_view>

namespace netcalc {

// The CP866 byte of a Unicode character, or -1 when CP866 lacks it.
int unicodeToCp866(char32_t c);
char32_t cp866ToUnicode(unsigned char byte);

// Characters that CP866 lacks are dropped.
std::string utf8ToCp866(std::string_view utf8);
std::string cp866ToUtf8(std::string_view cp866);

// What a DOS text stream reads from a file's bytes: each CR of a CR LF dropped (a bare LF
// is accepted as well), and nothing from the first Ctrl-Z (1A) on.
std::string decodeDosText(std::string_view raw);

// What a DOS text stream writes: every LF as CR LF.
std::string encodeDosLineEnds(std::string_view text);

// A DOS text stream over a binary byte stream.
class DosTextWriter {
 public:
  explicit DosTextWriter(std::ostream& out) : out_(out) {}
  // The system's own text (UTF-8), turned into CP866.
  void writeText(std::string_view utf8);
  // Bytes that already are CP866 (header lines of a data file), never transcoded.
  void writeBytes(std::string_view cp866);
  std::ostream& stream() { return out_; }

 private:
  std::ostream& out_;
};

}  // namespace netcalc

#endif  // CALC_HOST_DOS_TEXT_H_
