// Paged printing of a report text: page by page, under the user's keys (print, skip, back
// one page, stop), 62 lines a page, a form feed after each printed page.
#ifndef CALC_REPORT_PAGED_OUTPUT_H_
#define CALC_REPORT_PAGED_OUTPUT_H_

#include <cstdint>
#include <ostream>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"

namespace netcalc {

// Copies the DOS text at path to the printer page by page: the prompt once, ESC M to the
// printer, then before each page its number on the console and one key from it (Enter or
// Space print, N skips, B offers the previous page again, ESC stops; other keys are
// ignored). A page is 62 line reads of at most 255 characters, reads past the end giving
// empty lines; a printed page ends with a form feed and a flush. The printer receives the
// lines as the text stream reads them, with CR LF line ends. Ends when the text ended
// within a page, or on ESC. Returns -1 (nothing printed, no message) when the report text
// at path cannot be opened, 0 otherwise.
int16_t printReportPages(FileSystem& files, Console& console, const std::string& path,
                         std::ostream& printer);

}  // namespace netcalc

#endif  // CALC_REPORT_PAGED_OUTPUT_H_
