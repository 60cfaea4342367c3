#include "calc/results/text_out.h"

namespace netcalc {

void TextOut::flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

}  // namespace netcalc
