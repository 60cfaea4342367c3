/*
 * Formats text for a small subset of printf patterns, %d and %f with an optional width, precision
 * and left alignment, without calling the C library for common values. appendPrintf walks the
 * pattern and hands each value to appendInteger or appendFixed, which build the digits backwards
 * in a local buffer and pad them into the output. Reals outside the range of the integer
 * arithmetic go to snprintf instead. A pattern outside the subset is refused, with the output cut
 * back to its length at entry.
 */
#include "calc/report/printf_text.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace netcalc {
namespace {

constexpr int kLongestExact = 3;  // precisions the exact form takes
constexpr uint64_t kPowerOfTen[kLongestExact + 1] = {1, 10, 100, 1000};
// The same bound stops the digit loops of appendPrintf, so a long run of digits in a pattern
// cannot overflow an int.
constexpr int kWidestField = 512;  // widths beyond this go to the C library

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Writes the decimal digits of value backwards, ending at end; returns where they start.
char* digitsBefore(char* end, uint64_t value) {
  // The body runs before the test so that 0 still gives one digit.
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

void appendPadded(std::string& out, const char* text, std::size_t size, int width, bool leftAlign) {
  const std::size_t pad = static_cast<std::size_t>(width) > size ? width - size : 0;
  if (!leftAlign) out.append(pad, ' ');
  out.append(text, size);
  if (leftAlign) out.append(pad, ' ');
}

void appendInteger(std::string& out, long long value, int width, bool leftAlign) {
  char buffer[24];
  char* end = buffer + sizeof buffer;
  // Negated as unsigned, because the lowest long long has no positive counterpart.
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* first = digitsBefore(end, magnitude);
  if (value < 0) *--first = '-';
  appendPadded(out, first, static_cast<std::size_t>(end - first), width, leftAlign);
}

void appendFromLibrary(std::string& out, double value, int width, int precision, bool leftAlign) {
  const char* pattern = leftAlign ? "%-*.*f" : "%*.*f";
  // The first call only measures. The second also writes a terminating zero, so the string grows
  // by one character more than the text and is then cut back.
  const int size = std::snprintf(nullptr, 0, pattern, width, precision, value);
  if (size <= 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(size) + 1);
  std::snprintf(out.data() + at, static_cast<std::size_t>(size) + 1, pattern, width, precision,
                value);
  out.resize(at + static_cast<std::size_t>(size));
}

}  // namespace

// value = m x 2^e with an integer m < 2^53. For e < 0 the value times 10^precision is
// m x 10^precision / 2^-e, whose numerator stays below 2^63: its quotient, rounded to the
// nearest integer with a tie to the even one by the remainder, holds every digit printf
// writes.
void appendFixed(std::string& out, double value, int width, int precision, bool leftAlign) {
  if (precision < 0 || precision > kLongestExact || width > kWidestField || !std::isfinite(value)) {
    appendFromLibrary(out, value, width, precision, leftAlign);
    return;
  }
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // The sign comes from the bit, not from a comparison with 0: -0.0, or a small negative value
  // that rounds to 0, keeps its minus as in printf.
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t{1} << 52);
  // A subnormal has no implicit leading bit and a fixed exponent; otherwise 1075 is the bias 1023
  // plus the 52 fraction bits.
  const int exponent = biased == 0 ? -1074 : biased - 1075;
  if (exponent >= 0) {  // 2^52 or more
    appendFromLibrary(out, value, width, precision, leftAlign);
    return;
  }
  const uint64_t scaled = mantissa * kPowerOfTen[precision];
  const int shift = -exponent;
  uint64_t rounded = 0;
  if (shift < 64) {
    rounded = scaled >> shift;
    const uint64_t remainder = scaled & ((uint64_t{1} << shift) - 1);
    const uint64_t half = uint64_t{1} << (shift - 1);
    // For example, 0.125 with precision 2 scales to 12.5, a tie, and stays at the even 12, giving
    // 0.12; 0.375 scales to 37.5 and goes up to 38, giving 0.38.
    if (remainder > half || (remainder == half && (rounded & 1) != 0)) ++rounded;
  }  // else the value is below half a unit of the last digit: 0

  char buffer[40];
  char* end = buffer + sizeof buffer;
  char* first = end;
  if (precision > 0) {
    // Exactly precision digits are written, so zeros after the point survive: 3.0625 with
    // precision 3 rounds to 3062, whose remainder 62 is written as 062.
    uint64_t decimals = rounded % kPowerOfTen[precision];
    for (int d = 0; d < precision; ++d) {
      *--first = static_cast<char>('0' + decimals % 10);
      decimals /= 10;
    }
    *--first = '.';
  }
  first = digitsBefore(first, rounded / kPowerOfTen[precision]);
  if (negative) *--first = '-';
  appendPadded(out, first, static_cast<std::size_t>(end - first), width, leftAlign);
}

bool appendPrintf(std::string& out, const char* pattern, const PrintfValue* values, int count) {
  const std::size_t mark = out.size();
  int next = 0;
  const char* p = pattern;
  while (*p != '\0') {
    if (*p != '%') {
      const char* run = p;
      while (*p != '\0' && *p != '%') ++p;
      out.append(run, static_cast<std::size_t>(p - run));
      continue;
    }
    ++p;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    const bool leftAlign = *p == '-';
    if (leftAlign) ++p;
    if (*p == '0') {  // zero padding, or a flag after '-'
      out.resize(mark);
      return false;
    }
    int width = 0;
    while (isDigit(*p) && width <= kWidestField) width = width * 10 + (*p++ - '0');
    // -1 marks a missing precision, which differs from a bare point: %.f means precision 0.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (isDigit(*p) && precision <= kWidestField) precision = precision * 10 + (*p++ - '0');
    }
    const char conversion = *p;
    if (conversion == '\0' || next >= count || width > kWidestField || precision > kWidestField) {
      out.resize(mark);
      return false;
    }
    ++p;
    const PrintfValue& value = values[next++];
    // An integer must fit an int, as %d takes one; a precision on %d is refused, and so is a value
    // whose kind does not match the conversion.
    if (conversion == 'd' && value.isInteger && precision < 0 && value.integer >= INT_MIN &&
        value.integer <= INT_MAX) {
      appendInteger(out, value.integer, width, leftAlign);
    } else if (conversion == 'f' && !value.isInteger) {
      // The default precision 6 is above kLongestExact, so a plain %f is written by the library.
      appendFixed(out, value.real, width, precision < 0 ? 6 : precision, leftAlign);
    } else {
      out.resize(mark);
      return false;
    }
  }
  // Values left over refuse the pattern just as missing ones do.
  if (next != count) {
    out.resize(mark);
    return false;
  }
  return true;
}

}  // namespace netcalc
