// UTF-8 and UTF-16, for hosts whose system calls speak UTF-16 (Windows): the programs keep
// every host text (file names, console text, messages) as UTF-8 and turn it into UTF-16 only
// at the system call.
#ifndef CALC_HOST_WIDE_TEXT_H_
#define CALC_HOST_WIDE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace netcalc {

// Malformed UTF-8 (a stray or missing continuation byte, an overlong form, a surrogate or a
// value beyond U+10FFFF) gives U+FFFD for each bad sequence; characters beyond U+FFFF become
// surrogate pairs.
std::u16string utf8ToUtf16(std::string_view utf8);

// A lone surrogate gives U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

// The length of the longest prefix of text that does not end inside a UTF-8 sequence: what
// can be shown now when the rest of the text is still to come.
std::size_t completeUtf8Prefix(std::string_view text);

}  // namespace netcalc

#endif  // CALC_HOST_WIDE_TEXT_H_
