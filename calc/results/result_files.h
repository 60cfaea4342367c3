// The result files besides the report, written when the command line asks for them: JSON
// for programs, CSV for spreadsheets, an SVG schematic and an HTML page for the eye.
#ifndef CALC_RESULTS_RESULT_FILES_H_
#define CALC_RESULTS_RESULT_FILES_H_

#include <string>
#include <system_error>
#include <vector>

#include "calc/host/files.h"
#include "calc/results/results.h"

namespace netcalc {

// What the command line asks for. A file asked for without a name (--json, --svg) takes
// the report's name with its own extension.
struct ResultFiles {
  bool json = false;
  std::string jsonPath;   // --json=PATH
  std::string csvPrefix;  // --csv=PREFIX: PREFIX.sections.csv and PREFIX.nodes.csv
  bool svg = false;
  std::string svgPath;   // --svg=PATH
  std::string htmlPath;  // --html=PATH
  bool geojson = false;
  std::string geojsonPath;  // --geojson=PATH
  std::string gpkgPath;     // --gpkg=PATH

  bool any() const {
    return json || !csvPrefix.empty() || svg || !htmlPath.empty() || geojson || !gpkgPath.empty();
  }
  // The first option that names one fixed file, which a second data file would overwrite;
  // empty when none does.
  std::string fixedNameOption() const;
};

// Takes one command-line argument if it is one of --json, --json=PATH, --csv=PREFIX, --svg,
// --svg=PATH, --html=PATH, --geojson, --geojson=PATH, --gpkg=PATH; returns false for any other
// argument and for one of these whose name after "=" is empty.
bool parseResultOption(const std::string& arg, ResultFiles& files);

// name with its extension (what follows the last '.' of its last part) replaced by
// extension, or extension appended when it has none.
std::string withExtension(const std::string& name, const std::string& extension);

// A result file that was not written.
struct ResultFileFailure {
  enum class Kind {
    kIsDataFile,    // the path names the data file itself, which is kept
    kCannotCreate,  // the file cannot be made there
    kCannotWrite,   // it was not written whole; an older file of that name stays
    kNoPositions,   // a map layer without the side file of node positions (path names it)
    kMapLayer,      // the GeoPackage was not written: reason says why
  };
  std::string path;
  Kind kind = Kind::kCannotCreate;
  std::error_code error;  // the system's reason, for kCannotCreate and kCannotWrite
  std::string reason;     // for kMapLayer
};

// Writes every file asked for, each under a temporary name put in place when complete.
// reportName: the report file's name, or for the printer the data file's; dataFileName: the
// data file as the run used it (the node positions of the schematic and the map layers are
// read from the file beside it; the map layers are not written without it). The data file itself is
// never written over: a name derived from the report's that would be it gets the extension appended
// to the report's whole name, and an explicit path naming it is not written. Returns the files that
// were not written; the others are written all the same.
std::vector<ResultFileFailure> writeResultFiles(FileSystem& files, const NetworkResults& results,
                                                const ResultFiles& asked,
                                                const std::string& dataFileName,
                                                const std::string& reportName);

}  // namespace netcalc

#endif  // CALC_RESULTS_RESULT_FILES_H_
