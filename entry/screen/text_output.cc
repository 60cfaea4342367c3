#include "entry/screen/text_output.h"

#include <algorithm>

#include "entry/screen/number_text.h"
#include "entry/screen/screen_model.h"

namespace netin {

void TextOutput::writeText(std::string_view cp866, Ending ending) {
  for (char byte : cp866) putByte(static_cast<unsigned char>(byte));
  finish(ending);
}

void TextOutput::writeNumber(float value, Ending ending) {
  for (char byte : numberText(value)) putByte(static_cast<unsigned char>(byte));
  putByte(' ');
  finish(ending);
}

void TextOutput::tabTo(int column) {
  column = std::clamp(column, 1, kScreenColumns);
  if (this->column() > column) endLine();
  while (this->column() < column) putByte(' ');
}

void TextOutput::finish(Ending ending) {
  switch (ending) {
    case Ending::kLine:
      endLine();
      break;
    case Ending::kStay:
      break;
    case Ending::kZone: {
      // The next zone starts after the next multiple of 14 columns: behind a three-column
      // number at the start of a line, eleven blanks lead to column 15.
      const int written = column() - 1;
      const int blanks = kZoneWidth - written % kZoneWidth;
      for (int k = 0; k < blanks; ++k) putByte(' ');
      break;
    }
  }
}

void DosTextFile::putByte(unsigned char byte) {
  bytes_ += static_cast<char>(byte);
  ++column_;
}

void DosTextFile::endLine() {
  bytes_ += "\r\n";
  column_ = 1;
}

}  // namespace netin
