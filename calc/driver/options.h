// netcalc's options, an addition to its DOS command line: leading arguments that begin with
// "-", ended by a lone "--", each described once in the option table (optionTable), from
// which the parser, the help and the usage line come. Everything after them is the command
// line as it always was: [X:] [file ...]. An option after the first file name is refused
// like an unknown one, not taken as a file.
#ifndef CALC_DRIVER_OPTIONS_H_
#define CALC_DRIVER_OPTIONS_H_

#include <ostream>
#include <span>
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
  bool strict = false;                // --strict: a verdict that warns ends with status 3
  ResultFiles results;                // --json, --csv, --svg, --html
  CalculationOptions calculation;     // --verify, --precise, --large
  std::vector<std::string> operands;  // the drive argument and the data files
  std::string badOption;              // for kUsageError: the option as given
  bool oneFileOption = false;         // for kUsageError: it names one file for several data files
  bool optionAfterFile = false;       // for kUsageError: the option followed a file name
};

// One option: its name ("--json"), its short form ('q', or 0), whether it takes a value
// (kRequired: "--opt=VALUE" or "--opt VALUE"; kOptional: "--opt" or "--opt=VALUE" only, since
// a value after a blank could be a data file), the value's name in the help and the usage
// line, its place in the usage line (0 first), whether the usage line shows the value after a
// blank ("[--printer ПУТЬ]") rather than "=", the help text, and what it sets (value empty
// for an option without one).
struct OptionSpec {
  enum class Value { kNone, kRequired, kOptional };
  std::string_view name;
  char shortName;
  Value value;
  std::string_view valueName;
  int usageOrder;
  bool usageSpaced;
  std::string_view help;
  void (*apply)(CommandLine& line, const std::string& value);
};

// Every option, in the order of the help.
std::span<const OptionSpec> optionTable();
// The help with "%s" where the host's places go (see answerCommandLine), and the usage line
// (its lines end with LF), both made from the table.
std::string helpText();
std::string usageText();

// args: the arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// For an action other than kRun: writes the help (naming places) or the version to out, or
// the complaint and the usage line to errors; returns the exit status (0, or kStatusUsage).
int answerCommandLine(const CommandLine& line, std::ostream& out, std::ostream& errors,
                      const HelpPlaces& places);

}  // namespace netcalc

#endif  // CALC_DRIVER_OPTIONS_H_
