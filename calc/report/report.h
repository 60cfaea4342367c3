// The results report: the header block, the section table in file order with flows,
// pressures and sizes, the total flow and the metal-consumption table, as DOS text with
// the printer's control bytes. After a design it writes the export copy of the data file;
// for the printer it spools the text to the swap path and pages it out.
#ifndef CALC_REPORT_REPORT_H_
#define CALC_REPORT_REPORT_H_

#include <memory>
#include <ostream>
#include <string>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/swap_store.h"
#include "calc/results/results.h"

namespace netcalc {

// Where the report goes and what it may use on the way.
struct ReportTarget {
  // The results file (a binary stream; the report writes DOS text into it), or null for the
  // printer. The report closes (destroys) it when the text is complete.
  std::unique_ptr<std::ostream> reportFile;
  FileSystem* files = nullptr;     // print spool, data file reread for the export, export file
  Console* console = nullptr;      // page prompt and page keys
  Printer* printer = nullptr;      // opened when paging starts
  std::ostream* errors = nullptr;  // the standard error stream (a printer that cannot be opened)
};

// REQUIRES: results gathered after refinement (gatherResults); target.files, console,
// printer and errors are set.
// Closes the swap store and writes the report into target.reportFile, or, when that is
// null, into a spool file at the swap path. Then, after a design (minimum pressure not 0),
// writes the export file; for the printer, pages the spool file out.
// Failures: the spool file cannot be created, the run ends (FatalError, status 4, "Не могу
// открыть временный файл '%s'\n" with the path); the printer cannot be opened, its message
// goes to target.errors and the run goes on without printing.
void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                 const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_REPORT_REPORT_H_
