// numberText rounds the exact binary value of a real: printf prints that value in full, so the
// eighth significant digit is the true one and rounding it "5 or more up" is exact.
#include "entry/screen/number_text.h"

#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace netin {
namespace {

constexpr int kSignificantDigits = 7;
constexpr int kMostFixedPlaces = 7;  // digits before the point, and places after it

// The decimal digits of a positive magnitude rounded to seven significant digits, trailing
// zeros dropped, and the position of the point (digits before it; 0 or less below 1).
struct RoundedDigits {
  std::string digits;
  int pointPosition = 0;
};

RoundedDigits roundToSevenDigits(double magnitude) {
  // A float's exact decimal expansion has at most 112 significant digits, so 151 show it
  // without any rounding by printf.
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.150e", magnitude);
  RoundedDigits rounded;
  rounded.digits.assign(1, buffer[0]);
  rounded.digits.append(buffer + 2, kSignificantDigits - 1);
  int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
  const char eighth = buffer[2 + kSignificantDigits - 1];
  if (eighth >= '5') {
    int k = kSignificantDigits - 1;
    while (k >= 0 && rounded.digits[k] == '9') rounded.digits[k--] = '0';
    if (k >= 0) {
      ++rounded.digits[k];
    } else {  // 9999999|5 becomes 1000000 one place higher
      rounded.digits.insert(rounded.digits.begin(), '1');
      rounded.digits.pop_back();
      ++exponent;
    }
  }
  while (rounded.digits.size() > 1 && rounded.digits.back() == '0') rounded.digits.pop_back();
  rounded.pointPosition = exponent + 1;
  return rounded;
}

std::string fixedForm(const std::string& digits, int point) {
  const int n = static_cast<int>(digits.size());
  if (point <= 0) {
    std::string text(1, '.');
    text.append(static_cast<std::size_t>(-point), '0');
    return text.append(digits);
  }
  if (point >= n) return digits + std::string(point - n, '0');
  return digits.substr(0, point) + "." + digits.substr(point);
}

std::string exponentForm(const std::string& digits, int point) {
  std::string text(1, digits[0]);
  if (digits.size() > 1) text.append(1, '.').append(digits, 1, std::string::npos);
  const int exponent = point - 1;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + buffer;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Holds a value read in double as a real, reporting a value beyond the range.
void storeValue(NumberScan& scan, double value) {
  if (std::fabs(value) > FLT_MAX) {
    scan.overflow = true;
    scan.value = std::copysign(FLT_MAX, value);
  } else {
    scan.value = static_cast<float>(value);
  }
}

// The part of a text that a number is made of, its blanks left out.
class Cursor {
 public:
  Cursor(std::string_view text, std::size_t start) : text_(text), at_(start) { skipBlanks(); }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void advance() {
    ++at_;
    skipBlanks();
  }
  std::size_t position() const { return at_; }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && isBlank(text_[at_])) ++at_;
  }
  std::string_view text_;
  std::size_t at_;
};

void scanRadixDigits(Cursor& cursor, int radix, NumberScan& scan) {
  double value = 0;
  while (digitValue(cursor.peek()) < radix) {
    value = value * radix + digitValue(cursor.peek());
    cursor.advance();
  }
  storeValue(scan, value);
}

// Converts the digits read ("-12.5e-3" without blanks) to the nearest real.
void convertDecimal(const std::string& number, bool negativeExponent, NumberScan& scan) {
  float value = 0;
  const char* end = number.data() + number.size();
  const auto result = std::from_chars(number.data(), end, value);
  if (result.ec == std::errc()) {
    scan.value = value;
    return;
  }
  double wide = 0;
  const auto wideResult = std::from_chars(number.data(), end, wide);
  if (wideResult.ec == std::errc()) {
    storeValue(scan, wide);  // beyond the range, or so small that it becomes 0
  } else if (negativeExponent) {
    scan.value = 0;
  } else {
    storeValue(scan, number[0] == '-' ? -HUGE_VAL : HUGE_VAL);
  }
}

}  // namespace

std::string numberText(float value) {
  if (std::isnan(value)) value = 0;
  if (std::isinf(value)) value = std::copysign(FLT_MAX, value);
  std::string text(1, value < 0 ? '-' : ' ');
  const double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0) return text + "0";
  const RoundedDigits rounded = roundToSevenDigits(magnitude);
  const int n = static_cast<int>(rounded.digits.size());
  const int point = rounded.pointPosition;
  if (point <= kMostFixedPlaces && n - point <= kMostFixedPlaces) {
    return text + fixedForm(rounded.digits, point);
  }
  return text + exponentForm(rounded.digits, point);
}

NumberScan scanNumber(std::string_view text, std::size_t start) {
  NumberScan scan;
  scan.end = start;
  Cursor cursor(text, start);
  if (cursor.peek() == '&') {
    Cursor radix = cursor;
    radix.advance();
    const char letter = upper(radix.peek());
    if (letter != 'H' && letter != 'O') return scan;
    radix.advance();
    scanRadixDigits(radix, letter == 'H' ? 16 : 8, scan);
    scan.found = true;
    scan.end = radix.position();
    return scan;
  }
  std::string number;
  if (cursor.peek() == '-' || cursor.peek() == '+') {
    if (cursor.peek() == '-') number += '-';
    cursor.advance();
    scan.found = true;
  }
  int mantissaDigits = 0;
  while (std::isdigit(static_cast<unsigned char>(cursor.peek()))) {
    number += cursor.peek();
    ++mantissaDigits;
    cursor.advance();
  }
  if (cursor.peek() == '.') {
    number += '.';
    cursor.advance();
    scan.found = true;
    while (std::isdigit(static_cast<unsigned char>(cursor.peek()))) {
      number += cursor.peek();
      ++mantissaDigits;
      cursor.advance();
    }
  }
  if (mantissaDigits == 0) {  // a sign or a point alone: 0
    scan.end = scan.found ? cursor.position() : start;
    return scan;
  }
  scan.found = true;
  bool negativeExponent = false;
  const char letter = upper(cursor.peek());
  if (letter == 'E' || letter == 'D') {
    cursor.advance();
    std::string exponent;
    if (cursor.peek() == '-' || cursor.peek() == '+') {
      negativeExponent = cursor.peek() == '-';
      cursor.advance();
    }
    while (std::isdigit(static_cast<unsigned char>(cursor.peek()))) {
      exponent += cursor.peek();
      cursor.advance();
    }
    if (!exponent.empty()) number += (negativeExponent ? "e-" : "e") + exponent;
  }
  convertDecimal(number, negativeExponent, scan);
  scan.end = cursor.position();
  return scan;
}

float leadingNumber(std::string_view text) { return scanNumber(text).value; }

std::string shownNumber(float value) {
  std::string text = numberText(value);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return text;
}

int roundedIndex(float value) { return static_cast<int>(std::nearbyint(value)); }

int passCount(float count, int capacity) {
  if (!(count >= 1)) return 0;
  if (count >= static_cast<float>(capacity)) return capacity;
  return static_cast<int>(std::floor(count));
}

}  // namespace netin
