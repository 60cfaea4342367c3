#include "calc/results/markup_text.h"

namespace netcalc {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at text[i], or 0 when it is ill-formed; then
// `skip` is the maximal part that one U+FFFD stands for (at least one byte). The ranges
// of the second byte are those of the Unicode standard's table of well-formed sequences.
std::size_t sequenceAt(std::string_view text, std::size_t i, std::size_t& skip) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  skip = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char byte = static_cast<unsigned char>(text[i + k]);
    const bool fits = k == 1 ? byte >= low && byte <= high : isContinuation(byte);
    if (!fits) return 0;
    skip = k + 1;
  }
  return length;
}

// C0 except the tab, DEL, and C1 (U+0080..U+009F, in UTF-8 C2 80..C2 9F).
bool isControl(std::string_view sequence) {
  const unsigned char lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return (lead < 0x20 && lead != '\t') || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string markupText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t skip = 1;
    const std::size_t length = sequenceAt(text, i, skip);
    if (length == 0) {
      out += kReplacement;
      i += skip;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    if (isControl(sequence)) {
      out += kReplacement;
    } else {
      out += sequence;
    }
    i += length;
  }
  return out;
}

}  // namespace netcalc
