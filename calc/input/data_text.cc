/*
 * Recognises a data file saved as UTF-8 and turns it into CP866 before the DOS text decoding. The
 * text passes from dataFileText through dataFileCp866, which asks isUtf8DataFile first, and both
 * walk the bytes with decodeUtf8, so detection and conversion agree on what a well-formed sequence
 * is.
 */
#include "calc/input/data_text.h"

#include "calc/host/dos_text.h"

namespace netcalc {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Decodes the well-formed UTF-8 sequence at raw[i] (shortest form, no surrogates, at most
// U+10FFFF) and advances i past it; false when there is none.
bool decodeUtf8(std::string_view raw, std::size_t& i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(raw[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  }
  int extra = 0;
  char32_t smallest = 0;
  // C0 and C1 could only begin overlong forms and F5 upwards only values beyond U+10FFFF, so they
  // are refused with the stray continuation bytes 80 to BF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    smallest = 0x10000;
  } else {
    return false;
  }
  if (raw.size() - i <= static_cast<std::size_t>(extra)) return false;
  // The shift leaves the payload bits of the lead: for D0 9F, 0xD0 & 0x1F is 0x10, and adding the
  // low six bits of 9F gives U+041F.
  char32_t value = lead & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const unsigned char next = byte(i + static_cast<std::size_t>(k));
    if ((next & 0xC0) != 0x80) return false;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  c = value;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

}  // namespace

bool isUtf8DataFile(std::string_view raw) {
  if (raw.starts_with(kByteOrderMark)) return true;
  bool cyrillic = false;
  // No increment here: decodeUtf8 moves i past each sequence it accepts.
  for (std::size_t i = 0; i < raw.size();) {
    char32_t c = 0;
    if (!decodeUtf8(raw, i, c)) return false;
    if (c >= 0x0400 && c <= 0x04FF) cyrillic = true;
  }
  // Pure ASCII gives false, which loses nothing, since its bytes pass unchanged.
  return cyrillic;
}

std::string dataFileCp866(std::string_view raw) {
  if (!isUtf8DataFile(raw)) return std::string(raw);
  if (raw.starts_with(kByteOrderMark)) raw.remove_prefix(kByteOrderMark.size());
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    char32_t c = 0;
    if (!decodeUtf8(raw, i, c)) {
      // Only after a byte-order mark can the rest be malformed: a byte stands for itself.
      out += raw[i++];
      continue;
    }
    const int byte = unicodeToCp866(c);
    out += byte >= 0 ? static_cast<char>(byte) : '?';
  }
  return out;
}

std::string dataFileText(std::string_view raw) { return decodeDosText(dataFileCp866(raw)); }

}  // namespace netcalc
