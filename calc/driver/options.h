// netcalc's options, an addition to its DOS command line: leading arguments that begin with
// "-" (-h/--help, -V/--version, -q/--quiet, --utf8, --printer=PATH or --printer PATH,
// --verify, --precise, --large), ended by a lone "--". Everything after them is the command
// line as it always was: [X:] [file ...]. An option after the first file name is refused
// like an unknown one, not taken as a file.
#ifndef CALC_DRIVER_OPTIONS_H_
#define CALC_DRIVER_OPTIONS_H_

#include <ostream>
#include <string>
#include <vector>

#include "calc/driver/phases.h"
#include "calc/host/help_places.h"
#include "calc/results/result_files.h"

namespace netcalc {

// Exit status of a command line that cannot be understood.
constexpr int kStatusUsage = 2;

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string printer;                // --printer; empty: the default printer device
  bool quiet = false;                 // -q: no banner, no progress lines
  bool utf8Report = false;            // --utf8: the report file as plain UTF-8 text
  ResultFiles results;                // --json, --csv, --svg, --html
  CalculationOptions calculation;     // --verify, --precise, --large
  std::vector<std::string> operands;  // the drive argument and the data files
  std::string badOption;              // for kUsageError: the option as given
  bool oneFileOption = false;         // for kUsageError: it names one file for several data files
};

// args: the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// For an action other than kRun: writes the help (naming places) or the version to out, or
// the complaint and the usage line to errors; returns the exit status (0, or kStatusUsage).
int answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& errors,
                      const HelpPlaces& places);

}  // namespace netcalc

#endif  // CALC_DRIVER_OPTIONS_H_
