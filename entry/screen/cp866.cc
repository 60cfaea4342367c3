// The CP866 table: the upper half holds Cyrillic letters, box-drawing characters and a few
// signs; the lower half is ASCII.
#include "entry/screen/cp866.h"

#include <array>
#include <cstdint>

namespace netin {
namespace {

// Unicode of the CP866 bytes 80 to FF.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

// The pictures a DOS text screen shows for the bytes 00 to 1F.
constexpr std::array<char16_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kDeleteGlyph = 0x2302;  // the house shown for 7F

}  // namespace

// Bytes from 80 on index the table from its start: 80 gives entry 0, 0x0410. Lower bytes, control
// codes included, are returned unchanged.
char32_t cp866ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  return kUpperHalf[byte - 0x80];
}

// For drawing only: 1B becomes the arrow 0x2190 here, while cp866ToUnicode() keeps it as the code
// 0x1B.
char32_t cp866Glyph(unsigned char byte) {
  if (byte < 0x20) return kControlGlyphs[byte];
  if (byte == 0x7F) return kDeleteGlyph;
  return cp866ToUnicode(byte);
}

// The inverse of cp866ToUnicode(), not of cp866Glyph(): 0x2116 is found at index 124 and gives FC,
// but the arrow 0x2190, a picture of a control code, gives -1.
int unicodeToCp866(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<int>(0x80 + i);
  }
  return -1;
}

// The branches follow the payload that 1, 2, 3 or 4 bytes can hold: 7, 11, 16 or 21 bits. 0x0416
// takes two bytes: 0xC0 | 0x10 = D0, then 0x80 | 0x16 = 96.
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

std::string toCp866(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    // Stays 0 for a byte that cannot begin a character, such as a continuation byte.
    int length = 0;
    if (lead < 0x80) {
      length = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
    }
    // A character cut off by the end of the text also comes here; its remaining bytes are then
    // skipped one by one as stray.
    if (length == 0 || i + length > utf8.size()) {
      ++i;  // a stray byte: skipped
      continue;
    }
    // The mask strips the length bits of the lead byte: 0x7F >> 2 = 0x1F leaves five payload bits,
    // >> 3 leaves four and >> 4 three.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    bool wellFormed = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) wellFormed = false;
      c = (c << 6) | (next & 0x3F);
    }
    // Moves on by the lead byte alone, so that a good character behind a broken one survives: D0
    // 41 loses D0 and keeps the A.
    if (!wellFormed) {
      ++i;
      continue;
    }
    i += length;
    const int byte = unicodeToCp866(c);
    if (byte >= 0) out += static_cast<char>(byte);
  }
  return out;
}

// The result can be up to three times as long, since the table's characters lie below 0x10000.
std::string cp866ToUtf8(std::string_view cp866) {
  std::string out;
  for (char byte : cp866) appendUtf8(out, cp866ToUnicode(static_cast<unsigned char>(byte)));
  return out;
}

}  // namespace netin
