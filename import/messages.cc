/*
 * Formats one message into a 1024-byte buffer; vsnprintf cuts longer text and still terminates it.
 */
#include "import/messages.h"

#include <cstdarg>
#include <cstdio>

namespace netimport {

std::string formatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace netimport
