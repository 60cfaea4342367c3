// Reading a DOS text (already decoded: CR LF as LF, nothing after Ctrl-Z) the way a C text
// stream reads it: lines in pieces of limited length (fgets) and numbers by the scanf
// conversions %d and %f, all from one read position.
#ifndef CALC_REPORT_TEXT_CURSOR_H_
#define CALC_REPORT_TEXT_CURSOR_H_

#include <cstddef>
#include <string_view>

namespace netcalc {

class TextCursor {
 public:
  // text must outlive the cursor.
  explicit TextCursor(std::string_view text) : text_(text) {}

  // One fgets: at most maxChars characters, up to and including the first line end.
  // Returns an empty piece at the end of the text. Sets reachedEnd() when the read ran
  // into the end of the text (a piece ended by its line end or by maxChars does not).
  std::string_view readLine(std::size_t maxChars);

  // scanf "%d": leading white space skipped, an optional sign, decimal digits. Returns
  // false (value unchanged) when no digit follows. A value beyond int saturates.
  bool readInt(int& value);

  // scanf "%f": leading white space skipped, a decimal number (optional sign, digits with
  // an optional fraction, an optional exponent) converted to the nearest float. Returns
  // false (value unchanged) when no number follows.
  bool readReal(float& value);

  std::size_t position() const { return position_; }
  // Moves the read position (clamped to the end) and clears reachedEnd(), like fseek.
  void seek(std::size_t position);
  bool reachedEnd() const { return reachedEnd_; }

 private:
  void skipSpace();
  std::size_t digitsFrom(std::size_t at) const;

  std::string_view text_;
  std::size_t position_ = 0;
  bool reachedEnd_ = false;
};

}  // namespace netcalc

#endif  // CALC_REPORT_TEXT_CURSOR_H_
