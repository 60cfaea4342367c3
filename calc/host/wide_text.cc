/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, and finds where a piece of
 * UTF-8 can be cut without splitting its last sequence. Malformed input does not stop a
 * conversion: each bad byte or lone surrogate becomes U+FFFD, so converting back does not restore
 * it. The decoder and the cut share one lead-byte table and so agree on sequence lengths.
 */
#include "calc/host/wide_text.h"

namespace netcalc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The number of continuation bytes that a lead byte announces, or -1 for a byte that cannot
// begin a sequence.
int continuationCount(unsigned char lead) {
  if (lead < 0x80) return 0;
  // C0 and C1 could begin only overlong forms, and F5 and above only values past 10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// Decodes the sequence at text[i], advancing i past it (past the lead byte alone when the
// sequence is malformed).
char32_t decodeAt(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i++]);
  const int extra = continuationCount(lead);
  if (extra <= 0) return extra == 0 ? lead : kReplacement;
  if (text.size() - i < static_cast<std::size_t>(extra)) return kReplacement;
  // Keeps the lead's payload bits (mask 1F, 0F or 07). E2 82 AC gives 2, then 82, then 20AC.
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  // Overlong forms, surrogates and values past 10FFFF are refused while i is still just after the
  // lead, so the next bytes are decoded afresh.
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  i += static_cast<std::size_t>(extra);
  return c;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t c = decodeAt(utf8, i);
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // 1F600 less 10000 is F600: its upper bits 3D give D83D, its low ten bits 200 give DE00.
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate too, so the loop does not see it again as a lone
      // one.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::size_t completeUtf8Prefix(std::string_view text) {
  // Only the last three bytes can belong to a sequence that is still open.
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const int extra = continuationCount(byte);
    // Text ending in E2 82 has back 2 and extra 2, so both bytes are left off; once AC follows,
    // back is 3 and the full size is returned.
    return extra > 0 && static_cast<std::size_t>(extra) >= back ? size - back : size;
  }
  return size;
}

}  // namespace netcalc
