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
#include "calc/host/pending_files.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"
#include "calc/results/results.h"

namespace netcalc {

// Where the report goes and what it may use on the way.
struct ReportTarget {
  // The results file (the report writes DOS text into it), or null for the printer. The
  // report commits it, putting it in place, when the text is complete.
  std::unique_ptr<ReplacementFile> reportFile;
  // The results file as plain UTF-8 text: LF line ends, no printer control bytes. The
  // printer always gets the DOS text.
  bool utf8 = false;
  FileSystem* files = nullptr;  // print spool, export file
  // The data file as the reader accepted it, from which the export copy of a design is
  // written; required for a design.
  const NetworkFile* network = nullptr;
  Console* console = nullptr;      // page prompt and page keys
  Printer* printer = nullptr;      // opened when paging starts
  std::ostream* errors = nullptr;  // the standard error stream (a printer that cannot be opened)
  // Set by the report when the printer could not be opened or the print is short, or when
  // the export copy could not be written whole: the run must not end as a success.
  bool printerFailed = false;
  bool exportFailed = false;
  // Whether a design without an out.dat folder says so on the console (a person is there).
  bool sayMissingExportFolder = true;
  // When set, the finished report file and export copy wait there, to be put in place with
  // the run's other result files (PendingFiles::commitAll), instead of being committed here.
  PendingFiles* pending = nullptr;
};

// REQUIRES: results gathered after refinement (gatherResults); target.files, console,
// printer and errors are set, and for a design target.network.
// Closes the swap store and writes the report into target.reportFile (committed, or
// finished and handed to target.pending), or, when that is null, into a spool file at the
// swap path. Then, after a design (minimum pressure not 0),
// writes the export file (a console line says when it was not written, and why); for the
// printer, pages the spool file out.
// Failures: the spool file cannot be created, the run ends (FatalError, status 4, "Не могу
// открыть временный файл '%s'\n" with the path); the results file cannot be written whole,
// the run ends (FatalError, status 1, "Ошибка записи в файл '%s'\n" and the reason) and
// the old file of that name stays; the printer cannot be opened, its message and the
// reason go to target.errors, the spooled text is kept beside the swap file under the data
// file's name with ".prn" (the message says where), printerFailed is set and the run goes on;
// so also when the printing did not reach the printer whole ("Печать не закончена: на
// принтер '%s' передано %lld байт\n" and the reason). A spool that cannot be written whole
// ends the run like the results file. An export copy whose writing fails (a full disk) is
// not put in place (export_file.h); exportFailed is set and the run goes on.
void writeReport(const NetworkResults& results, SwapStore& store, ReportTarget& target,
                 const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_REPORT_REPORT_H_
