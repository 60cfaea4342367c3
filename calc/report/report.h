// The results report: the header block, the section table in file order with flows,
// pressures and sizes, the total flow and the metal-consumption table, as DOS text with
// the printer's control bytes. After a design it writes the export copy of the data file;
// for the printer it spools the text to the swap path and pages it out.
#ifndef CALC_REPORT_REPORT_H_
#define CALC_REPORT_REPORT_H_

#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/pipe_network.h"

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
  bool precise = false;            // calculated with the precise solver: a closing line says so
};

// REQUIRES: refinement has run; target.files, console, printer and errors are set.
// Loads blocks 5, 6, 10, 11, 12, 15, 16, 17, 18 and 21, closes the swap store and writes the
// report into target.reportFile, or, when that is null, into a spool file at the swap path.
// Then, after a design (minPressure not 0), writes the export file; for the printer, pages
// the spool file out. Fills the export's chosen sizes in file order while it writes.
// Failures: the spool file cannot be created, the run ends (FatalError, status 4, "Не могу
// открыть временный файл '%s'\n" with the path); the printer cannot be opened, its message
// goes to target.errors and the run goes on without printing.
void writeReport(NetworkModel& model, SwapStore& store, ReportTarget& target,
                 const std::string& dataFileName);

// A network beyond the model's capacities (netcalc --large), calculated precisely: the
// same report with node columns wide enough for six-digit node numbers and section numbers
// of seven digits, and the precise solver's closing line. All arrays are in file order
// (section k at k - 1); pressures are held values by network node.
struct LargeReportInput {
  const std::array<std::string, 7>& headerLines;
  const PipeNetwork& network;  // the final sizes in sectionPipe
  const std::vector<double>& flow;
  const std::vector<double>& pressure;
  const std::vector<int16_t>& diameterFlag;
  const std::vector<int32_t>& givenPipe;
  const std::vector<float>& pipeOuterDiameter;  // by size number
  const std::vector<float>& pipeWall;
  bool design;                // a design: the export file follows
  bool recordsCarryDistrict;  // for the export
};

// As writeReport, for a network beyond the model's capacities. The swap store gives the
// spool path for the printer only.
void writeLargeReport(const LargeReportInput& input, SwapStore& store, ReportTarget& target,
                      const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_REPORT_REPORT_H_
