/*
 * Reads lines and numbers from one shared position, so the two can be mixed and seek can go back.
 * A number read skips white space, measures the number on a local index and moves the position
 * only once the number is accepted. After a failed read the white space stays consumed, but a sign
 * is still there to be read. Once set, the end flag stays set until seek clears it.
 */
#include "calc/report/text_cursor.h"

#include <charconv>
#include <climits>
#include <string>

namespace netcalc {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view TextCursor::readLine(std::size_t maxChars) {
  const std::size_t start = position_;
  while (position_ - start < maxChars) {
    if (position_ >= text_.size()) {
      reachedEnd_ = true;
      break;
    }
    if (text_[position_++] == '\n') break;
  }
  return text_.substr(start, position_ - start);
}

void TextCursor::seek(std::size_t position) {
  position_ = position < text_.size() ? position : text_.size();
  reachedEnd_ = false;
}

void TextCursor::skipSpace() {
  while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
  if (position_ >= text_.size()) reachedEnd_ = true;
}

std::size_t TextCursor::digitsFrom(std::size_t at) const {
  std::size_t end = at;
  while (end < text_.size() && isDigit(text_[end])) ++end;
  return end - at;
}

bool TextCursor::readInt(int& value) {
  skipSpace();
  std::size_t at = position_;
  bool negative = false;
  if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
  const std::size_t digits = digitsFrom(at);
  if (digits == 0) return false;
  long long magnitude = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    // Digits are dropped once the magnitude passes 2147483648, so long long cannot overflow:
    // 99999999999 stops at 9999999999 and is clamped to 2147483647 below.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1)
      magnitude = magnitude * 10 + (text_[i] - '0');
  }
  long long signedValue = negative ? -magnitude : magnitude;
  if (signedValue > INT_MAX) signedValue = INT_MAX;
  if (signedValue < INT_MIN) signedValue = INT_MIN;
  value = static_cast<int>(signedValue);
  position_ = at + digits;
  if (position_ >= text_.size()) reachedEnd_ = true;
  return true;
}

bool TextCursor::readReal(float& value) {
  skipSpace();
  std::size_t at = position_;
  bool negative = false;
  if (at < text_.size() && (text_[at] == '+' || text_[at] == '-')) negative = text_[at++] == '-';
  const std::size_t numberStart = at;
  std::size_t mantissaDigits = digitsFrom(at);
  at += mantissaDigits;
  if (at < text_.size() && text_[at] == '.') {
    const std::size_t fraction = digitsFrom(at + 1);
    mantissaDigits += fraction;
    at += 1 + fraction;
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, "." alone fails.
  if (mantissaDigits == 0) return false;
  if (at < text_.size() && (text_[at] == 'e' || text_[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) ++exponent;
    const std::size_t digits = digitsFrom(exponent);
    // An exponent without digits is not taken: "1e+" gives 1 and leaves "e+" unread.
    if (digits > 0) at = exponent + digits;
  }
  float parsed = 0;
  // The conversion starts after the sign because from_chars accepts no leading plus.
  const char* first = text_.data() + numberStart;
  const char* last = text_.data() + at;
  const auto result = std::from_chars(first, last, parsed, std::chars_format::general);
  if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) return false;
  value = negative ? -parsed : parsed;
  position_ = at;
  if (position_ >= text_.size()) reachedEnd_ = true;
  return true;
}

}  // namespace netcalc
