/*
 * Converts text between UTF-8 and the CP866 bytes of DOS files through one 128-entry table, read
 * by index in one direction and searched in the other. Reading a file takes decodeDosText first
 * and then cp866ToUtf8 where UTF-8 is wanted. DosTextWriter goes the opposite way, adding the CRs
 * last. ASCII passes through both conversions unchanged.
 */
#include "calc/host/dos_text.h"


namespace netcalc {
namespace {

// Unicode code points of CP866 bytes 80..FF.
constexpr char32_t kCp866Upper[128] = {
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

// Three bytes are enough, as the table holds nothing above FFFF. Example: 0410 gives D0 90.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i], advancing i; an invalid byte decodes as itself
// (so it is dropped unless it is ASCII).
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (extra == 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte: mask 1F for one continuation byte, 0F for two, 07 for
  // three.
  char32_t c = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return 0xFFFD;
    unsigned char cont = static_cast<unsigned char>(text[i]);
    // The offending byte is not consumed, so the next call starts at it: in D0 41 the D0 is lost
    // but the "A" survives.
    if ((cont & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (cont & 0x3F);
    ++i;
  }
  return c;
}

}  // namespace

int unicodeToCp866(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // The position in the table gives the byte: 0451 stands at index 113, so the result is F1. FFFD,
  // the mark of a bad sequence, is not in the table and yields -1.
  for (int k = 0; k < 128; ++k) {
    if (kCp866Upper[k] == c) return 0x80 + k;
  }
  return -1;
}

char32_t cp866ToUnicode(unsigned char byte) {
  return byte < 0x80 ? byte : kCp866Upper[byte - 0x80];
}

std::string utf8ToCp866(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // nextCodePoint moves i on by at least one byte, which is why the loop header has no
    // increment.
    int byte = unicodeToCp866(nextCodePoint(utf8, i));
    if (byte >= 0) out += static_cast<char>(byte);
  }
  return out;
}

std::string cp866ToUtf8(std::string_view cp866) {
  std::string out;
  out.reserve(cp866.size() * 2);
  for (char b : cp866) appendUtf8(out, cp866ToUnicode(static_cast<unsigned char>(b)));
  return out;
}

std::string decodeDosText(std::string_view raw) {
  std::string text;
  text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char b = raw[i];
    if (b == '\x1A') break;
    // Only the CR directly before an LF goes; a lone CR, or one at the very end, stays. CR CR LF
    // becomes CR LF.
    if (b == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text += b;
  }
  return text;
}

std::string encodeDosLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char b : text) {
    // Expects bare LFs, as decodeDosText leaves them: a CR LF passed in would come out as CR CR
    // LF.
    if (b == '\n') out += '\r';
    out += b;
  }
  return out;
}

void DosTextWriter::writeText(std::string_view utf8) {
  std::string bytes = encodeDosLineEnds(utf8ToCp866(utf8));
  // A failed write shows only in the state of the stream, which callers reach through stream().
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DosTextWriter::writeBytes(std::string_view cp866) {
  std::string bytes = encodeDosLineEnds(cp866);
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace netcalc
