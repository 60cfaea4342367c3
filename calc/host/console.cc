/*
 * Formats printf patterns into a string by measuring first and then writing, with a copy of the
 * arguments because each pass consumes its list.
 */
#include "calc/host/console.h"

#include <cstdarg>
#include <cstdio>

namespace netcalc {

std::string formatText(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list copy;
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  // A formatting error gives a negative size and so an empty string.
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

}  // namespace netcalc
