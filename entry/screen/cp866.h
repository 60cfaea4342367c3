// Code page 866, the character set of netin's screen, keyboard and files. The program keeps
// every text as CP866 bytes; its own texts are UTF-8 in the source and are turned into CP866
// where they are written, and the terminal shows each byte as its Unicode character.
#ifndef ENTRY_SCREEN_CP866_H_
#define ENTRY_SCREEN_CP866_H_

#include <string>
#include <string_view>

namespace netin {

// The Unicode character of a CP866 byte. The control codes 00-1F and 7F have no character of
// their own here: they give the control code itself (what a DOS text file holds).
char32_t cp866ToUnicode(unsigned char byte);

// What a DOS text screen shows for a byte: the byte's character, with the control codes shown
// as the screen's pictures of them (01 a face, 1B an arrow, ...) and 00 as a blank.
char32_t cp866Glyph(unsigned char byte);

// The CP866 byte of a Unicode character, or -1 when CP866 lacks it. Characters below 80 hex
// are their own byte.
int unicodeToCp866(char32_t c);

// UTF-8 text to CP866 bytes; characters that CP866 lacks (and malformed UTF-8) are dropped.
std::string toCp866(std::string_view utf8);

// CP866 bytes to UTF-8, each byte as cp866ToUnicode gives it.
std::string cp866ToUtf8(std::string_view cp866);

// One Unicode character as UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace netin

#endif  // ENTRY_SCREEN_CP866_H_
