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

// Returns -1 when the report text at path cannot be opened, 0 otherwise.
int16_t printReportPages(FileSystem& files, Console& console, const std::string& path,
                         std::ostream& printer);

}  // namespace netcalc

#endif  // CALC_REPORT_PAGED_OUTPUT_H_
