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

// Runs netcalc with the arguments after the options: an optional drive argument (the first
// argument if its second character is ':'), then data-file names; none left means the
// interactive mode. Returns the exit status: 0 for a normal end (also the batch end when an
// output file cannot be created), else the status of the fault that ended the run, whose
// message has then been written to host.errors and whose swap file stays on the disk.
// options: what the calculation does beyond the exact method (--verify, --precise).
int runNetcalc(const std::vector<std::string>& args, NetcalcHost& host, CalculationPhases& phases,
               const CalculationOptions& options = {});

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
