/*
 * Raises faults as FatalError exceptions, with either a formatted or a ready-made message.
 */
#include "calc/model/fatal.h"

#include <cstdio>

namespace netcalc {

void fatalMessage(const char* pattern, int16_t number) {
  char text[512];
  // A longer message is cut to 511 bytes.
  std::snprintf(text, sizeof text, pattern, static_cast<int>(number));
  throw FatalError(kStatusDataFault, text);
}

void fatalText(int status, std::string text) { throw FatalError(status, std::move(text)); }

}  // namespace netcalc
