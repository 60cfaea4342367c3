// The text of a network data file as the reader and the export read it: the format's own
// DOS text (CP866, CR LF), and UTF-8 files as Linux editors save them, which are turned
// into CP866 first so that they read exactly as their CP866 twins.
#ifndef CALC_INPUT_DATA_TEXT_H_
#define CALC_INPUT_DATA_TEXT_H_

#include <string>
#include <string_view>

namespace netcalc {

// Whether the bytes are taken for UTF-8: they begin with the byte-order mark EF BB BF, or
// they are valid UTF-8 and hold at least one Cyrillic letter (U+0400 to U+04FF). A CP866
// text practically never passes: its letters (bytes 80 to AF and E0 to F1) follow blanks
// and ASCII, where UTF-8 allows no such byte, and a Cyrillic letter in UTF-8 would need the
// lead bytes D0 to D3, which CP866 uses only for box drawing.
bool isUtf8DataFile(std::string_view raw);

// The bytes in CP866: for a UTF-8 file (isUtf8DataFile) the byte-order mark dropped and
// every character turned into its CP866 byte, a character that CP866 lacks into '?', so
// that no line changes its number of characters; other bytes unchanged.
std::string dataFileCp866(std::string_view raw);

// What the reader reads: dataFileCp866, then as a DOS text stream (decodeDosText).
std::string dataFileText(std::string_view raw);

}  // namespace netcalc

#endif  // CALC_INPUT_DATA_TEXT_H_
