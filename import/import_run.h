// netimport's command line and its one run: the layers read, the network built and checked,
// the data file (through netin's writer) and the node positions written, the summary shown.
#ifndef IMPORT_IMPORT_RUN_H_
#define IMPORT_IMPORT_RUN_H_

#include <ostream>
#include <string>
#include <vector>

#include "entry/screen/file_store.h"

namespace netimport {

constexpr int kStatusFault = 1;  // the data: nothing written
constexpr int kStatusUsage = 2;  // the command line

struct ImportOptions {
  std::string source;  // the pipe layer's data source (PATH or PATH:LAYER)
  std::string layer;   // --layer
  std::string output;  // -o: the data file (".dat" added unless it ends so)
  double snapMetres = 0.1;
  std::string toCrs;
  bool splitAtJunctions = false;
  std::string lengthField, diameterField, loadField, existingField;
  std::string nodesLayer, nodeIdField;
  std::string sourcesLayer, sourcePressureField = "pressure", sourceLimitField = "limit";
  std::string consumersLayer, consumerLoadField = "load";
  std::string like;  // --like base.dat
  // The rest of the data file when there is no --like (UTF-8 texts).
  std::string customer, representative, objectCode, objectName, date;
  std::string pipes;  // --pipes 57x3,76x3,...: outer diameter x wall, mm
  double minPressure = 0;
  bool minPressureGiven = false;
  bool medium = false;
  double density = 0.73, viscosity = 0.0000145, localLoss = 1.1;
};

struct ImportCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  ImportOptions options;
  std::string complaint;  // for kUsageError
};

// args: the arguments after the program name. Options take their value as the next
// argument or after "="; exactly one source and -o are needed.
ImportCommandLine parseImportCommandLine(const std::vector<std::string>& args);

// Answers --help, --version or a usage error on out or errors; returns the status.
int answerImportCommandLine(const ImportCommandLine& line, std::ostream& out, std::ostream& errors);

// The import: returns 0 when the data file was written whole (the positions file beside it
// first), kStatusFault when a layer or a check refuses the network (every fault named on
// errors, nothing written), kStatusUsage for options that do not fit together.
int runImport(const ImportOptions& options, std::ostream& out, std::ostream& errors,
              netin::FileStore& files);

}  // namespace netimport

#endif  // IMPORT_IMPORT_RUN_H_
