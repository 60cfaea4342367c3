/*
 * Hands the gathered text to the stream in one write, then starts the buffer afresh.
 */
#include "calc/results/text_out.h"

namespace netcalc {

void TextOut::flush() {
  if (used_ == 0) return;
  out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

}  // namespace netcalc
