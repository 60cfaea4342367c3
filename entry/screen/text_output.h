// Writing texts and numbers the one way netin has, to the screen and to the network data file
// alike: a text or a number is written at the current position and either ends the line,
// stays on it, or (numbers) goes on to the next print zone of 14 columns.
#ifndef ENTRY_SCREEN_TEXT_OUTPUT_H_
#define ENTRY_SCREEN_TEXT_OUTPUT_H_

#include <string>
#include <string_view>

namespace netin {

enum class Ending {
  kLine,  // end the line
  kStay,  // stay behind the output
  kZone,  // blanks up to the next multiple of 14 columns from the start of the line
};

constexpr int kZoneWidth = 14;

class TextOutput {
 public:
  virtual ~TextOutput() = default;

  // Writes CP866 bytes at the current position.
  void writeText(std::string_view cp866, Ending ending);
  // Writes numberText of the value (its sign place first) and one blank: 25 as " 25 ".
  void writeNumber(float value, Ending ending);
  // Ends the line first if the position already stands beyond the column, then writes blanks
  // until the next byte lands in the column. Columns outside 1..80 are held at that range.
  void tabTo(int column);

 protected:
  virtual void putByte(unsigned char byte) = 0;
  virtual void endLine() = 0;
  // The column, counted from 1, at which the next byte lands on the current line.
  virtual int column() const = 0;

 private:
  void finish(Ending ending);
};

// A DOS text file being written: CP866 bytes, each line ended by CR LF, never broken by width.
// It collects the bytes; whoever saves the file writes bytes() as they stand.
class DosTextFile : public TextOutput {
 public:
  const std::string& bytes() const { return bytes_; }

 protected:
  void putByte(unsigned char byte) override;
  void endLine() override;
  int column() const override { return column_; }

 private:
  std::string bytes_;
  int column_ = 1;
};

}  // namespace netin

#endif  // ENTRY_SCREEN_TEXT_OUTPUT_H_
