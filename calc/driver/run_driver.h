// The run driver, netcalc's main program: it places the swap file on the chosen drive,
// shows the banner and calculates one network data file after another, interactively
// (every name asked for on the console) or in batch mode (data files from the command line,
// output names derived from them).
#ifndef CALC_DRIVER_RUN_DRIVER_H_
#define CALC_DRIVER_RUN_DRIVER_H_

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "calc/driver/phases.h"
#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/results/result_files.h"

namespace netcalc {

// What the driver needs of the host, all owned by the caller.
struct NetcalcHost {
  Console& console;
  FileSystem& files;
  Printer& printer;
  std::ostream& errors;  // the standard error stream
  // The swap file's place for a drive letter ('C' when the command line names none).
  std::function<std::unique_ptr<SwapFileHost>(char drive)> swapHostForDrive;
};

// How the run shows itself and writes its results (the options of the command line).
struct RunOptions {
  bool quiet = false;       // no banner and no progress lines; prompts and messages stay
  bool utf8Report = false;  // results files as plain UTF-8 text
  ResultFiles results;      // result files written after each report
  // After a fault's message, its detail (where in the data file it lies): for a person at a
  // terminal. Without it the standard error stream holds the message alone.
  bool faultDetails = false;
  // The console is a terminal: a design run without an out.dat folder says there that it
  // wrote no export copy. Elsewhere that case stays silent, as it always was.
  bool consoleOnTerminal = false;
  CalculationOptions calculation{};  // beyond the exact method: --verify, --precise, --large
  // A design below its target or a negative node pressure ends the run with
  // kStatusVerdictWarns (when nothing else has set a status).
  bool strict = false;
};

// Exit status of a --strict run whose verdict warns.
constexpr int kStatusVerdictWarns = 3;

// Runs netcalc with the arguments after the options: an optional drive argument (the first
// argument if its second character is ':'), then data-file names; none left means the
// interactive mode.
// For each data file: the results file is opened under a temporary name (a name under which
// nothing can be created is complained about first), then the data file is checked to be a
// readable regular file and a results file that is the data file itself is refused, before
// anything under the final name changes; the results file takes its name only at the normal
// end of that file's calculation, so a run that fails leaves the previous results in place.
// Returns the exit status: 0 for a normal end; 1 when a results file cannot be created in
// batch mode (its message and the system's reason on host.errors; the remaining files are
// skipped, the swap file is deleted) or a printer could not be opened (the run went on);
// else the status of the fault that ended the run, whose message has then been written to
// host.errors. The swap file and its folder are removed at every end, a fault's included;
// only an internal fault (kStatusBadBlock) keeps them, and a line after its message names
// the swap file.
// At the end of every data file's calculation, the verdict line goes to host.console: always
// when the console is a terminal, else only when it warns (a clean run's standard error
// stays as it always was).
// A result file of options.results that is not written is named on host.errors with the
// reason, as a results file would be ("Не могу открыть файл '%s'\n" or "Ошибка записи в
// файл '%s'\n"); the run goes on and ends with status 1.
// The report, the export copy and the result files of one data file take their names
// together at the normal end of its calculation (PendingFiles). Names under which two of
// them, or a result file and a data file of the run, would be one file are refused before
// anything is written (batch mode: for every data file at the start; interactive mode: once
// the output is answered) with their message naming both, and the run ends with status 2.
int runNetcalc(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
               const RunOptions& options = {});

// The name rules. Only the last part of a path (after its last '/' or '\') is looked at
// for the '.', so that a point in a directory name changes nothing.
// The data file: a name without any '.' gets ".dat".
std::string dataFileNameFor(const std::string& name);
// Batch output: the data-file name cut at its last '.' with ".out" in its place (".out"
// appended when there is no '.').
std::string batchOutputNameFor(const std::string& dataFileName);
// Interactive output: a non-empty answer without any '.' gets ".out".
std::string interactiveOutputNameFor(const std::string& answer);

}  // namespace netcalc

#endif  // CALC_DRIVER_RUN_DRIVER_H_
