#include "calc/input/field_scanner.h"

#include <charconv>
#include <system_error>

namespace netcalc {

namespace {

// The white space of the C library (isspace in the C locale).
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isSign(char c) { return c == '+' || c == '-'; }

// Decimal order of magnitude of a mantissa with at least one non-zero digit: the power of
// ten of its first non-zero digit ("120" gives 2, "0.05" gives -2).
long mantissaMagnitude(std::string_view integerDigits, std::string_view fractionDigits) {
  std::size_t first = integerDigits.find_first_not_of('0');
  if (first != std::string_view::npos) return static_cast<long>(integerDigits.size() - first) - 1;
  return -static_cast<long>(fractionDigits.find_first_not_of('0')) - 1;
}

// The exponent digits as a number, held within a bound far beyond any float exponent.
long exponentValue(std::string_view digits, bool negative) {
  long value = 0;
  for (char c : digits) {
    if (value < 1000000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

}  // namespace

std::optional<std::string_view> FieldScanner::readPiece(std::size_t maxBytes) {
  if (position_ >= text_.size() || maxBytes == 0) return std::nullopt;
  std::size_t length = 0;
  while (length < maxBytes && position_ + length < text_.size()) {
    ++length;
    if (text_[position_ + length - 1] == '\n') break;
  }
  std::string_view piece = text_.substr(position_, length);
  position_ += length;
  return piece;
}

void FieldScanner::skipWhiteSpace() {
  while (position_ < text_.size() && isWhiteSpace(text_[position_])) ++position_;
}

bool FieldScanner::isDigitAt(std::size_t at) const {
  return at < text_.size() && text_[at] >= '0' && text_[at] <= '9';
}

std::size_t FieldScanner::skipDigits(std::size_t at) const {
  while (isDigitAt(at)) ++at;
  return at;
}

void FieldScanner::noteField() {
  if (notedFields_ < kNotedFields)
    fieldStarts_[static_cast<std::size_t>(notedFields_++)] = position_;
}

// A number that ends at `at` with a digit, followed by "," and a digit.
bool FieldScanner::decimalCommaAt(std::size_t at) const {
  return at > 0 && isDigitAt(at - 1) && at < text_.size() && text_[at] == ',' && isDigitAt(at + 1);
}

bool FieldScanner::scanBounded(long long low, long long high, long long& value) {
  skipWhiteSpace();
  noteField();
  std::size_t at = position_;
  bool negative = false;
  if (at < text_.size() && isSign(text_[at])) negative = text_[at++] == '-';
  std::size_t end = skipDigits(at);
  if (end == at || decimalCommaAt(end)) return false;
  // Magnitude held just beyond the range, so that long digit strings cannot overflow.
  long long magnitude = 0;
  for (std::size_t i = at; i < end; ++i) {
    if (magnitude <= high + 1) magnitude = magnitude * 10 + (text_[i] - '0');
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue < low || signedValue > high) return false;
  value = signedValue;
  position_ = end;
  return true;
}

bool FieldScanner::scanInteger(int16_t& value) {
  long long scanned = 0;
  if (!scanBounded(INT16_MIN, INT16_MAX, scanned)) return false;
  value = static_cast<int16_t>(scanned);
  return true;
}

bool FieldScanner::scanInteger32(int32_t& value) {
  long long scanned = 0;
  if (!scanBounded(INT32_MIN, INT32_MAX, scanned)) return false;
  value = static_cast<int32_t>(scanned);
  return true;
}

bool FieldScanner::scanReal(float& value) {
  skipWhiteSpace();
  noteField();
  std::size_t at = position_;
  bool negative = false;
  if (at < text_.size() && isSign(text_[at])) negative = text_[at++] == '-';
  const std::size_t mantissaStart = at;
  const std::size_t integerEnd = skipDigits(at);
  if (integerEnd == mantissaStart + 1 && text_[mantissaStart] == '0' && integerEnd < text_.size() &&
      (text_[integerEnd] == 'x' || text_[integerEnd] == 'X')) {
    return false;  // hexadecimal form
  }
  std::size_t fractionStart = integerEnd;
  std::size_t end = integerEnd;
  if (end < text_.size() && text_[end] == '.') {
    fractionStart = end + 1;
    end = skipDigits(fractionStart);
  }
  const std::string_view integerDigits = text_.substr(mantissaStart, integerEnd - mantissaStart);
  const std::string_view fractionDigits = text_.substr(fractionStart, end - fractionStart);
  if (integerDigits.empty() && fractionDigits.empty()) return false;

  long exponent = 0;
  if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
    std::size_t digits = end + 1;
    bool negativeExponent = false;
    if (digits < text_.size() && isSign(text_[digits])) negativeExponent = text_[digits++] == '-';
    std::size_t exponentEnd = skipDigits(digits);
    if (exponentEnd == digits) return false;  // an exponent mark without digits
    exponent = exponentValue(text_.substr(digits, exponentEnd - digits), negativeExponent);
    end = exponentEnd;
  }
  if (decimalCommaAt(end)) return false;

  // The token is now known to be a decimal number; from_chars rounds it to the nearest
  // float whatever the locale.
  float magnitude = 0;
  const char* first = text_.data() + mantissaStart;
  const char* last = text_.data() + end;
  std::from_chars_result result = std::from_chars(first, last, magnitude);
  if (result.ec == std::errc::result_out_of_range) {
    // Out of range only far beyond 1e38 or below 1e-45: overflow is no number of the
    // format, underflow is the nearest float, 0.
    if (mantissaMagnitude(integerDigits, fractionDigits) + exponent >= 0) return false;
    magnitude = 0;
  } else if (result.ec != std::errc() || result.ptr != last) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  position_ = end;
  return true;
}

}  // namespace netcalc
