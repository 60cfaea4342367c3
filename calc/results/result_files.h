// The result files besides the report, written when the command line asks for them: JSON
// for programs, CSV for spreadsheets, an SVG schematic and an HTML page for the eye.
#ifndef CALC_RESULTS_RESULT_FILES_H_
#define CALC_RESULTS_RESULT_FILES_H_

#include <string>
#include <system_error>
#include <vector>

#include "calc/host/files.h"
#include "calc/host/pending_files.h"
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
  // --outages with --csv: PREFIX.outages.csv as well.
  bool outages = false;

  bool any() const {
    return json || !csvPrefix.empty() || svg || !htmlPath.empty() || geojson || !gpkgPath.empty();
  }
  // The first option that names one fixed file, which a second data file would overwrite;
  // empty when none does.
  std::string fixedNameOption() const;
  bool operator==(const ResultFiles&) const = default;
};

// name with its extension (what follows the last '.' of its last part) replaced by
// extension, or extension appended when it has none.
std::string withExtension(const std::string& name, const std::string& extension);

// A result file that was not written.
struct ResultFileFailure {
  enum class Kind {
    kIsDataFile,    // the path names the data file itself, which is kept
    kCannotCreate,  // the file cannot be made there
    kCannotWrite,   // it was not written whole; an older file of that name stays
    // The side file of node positions is refused, so neither the SVG nor the HTML page is
    // written (an older one stays); path names the side file.
    kSideFileNotRegular,  // a named pipe, a device or a folder
    kSideFileTooLarge,    // beyond sideFileLimit
    kSideFileCannotRead,
    kBadNodePosition,  // a position that cannot be drawn: line and field
    kNoPositions,      // a map layer without the side file of node positions (path names it)
    kMapLayer,         // the GeoPackage could not be made: reason says why
  };
  std::string path;
  Kind kind = Kind::kCannotCreate;
  std::error_code error;    // the system's reason, for kCannotCreate, kCannotWrite and
                            // kSideFileCannotRead
  int line = 0;             // kBadNodePosition: the side file's line (from 1)
  std::string field = {};   // and its coordinate that cannot be drawn
  std::string reason = {};  // kMapLayer: GDAL's reason
};

// The names of the result files asked for; empty for a file not asked for.
struct ResultNames {
  std::string json, sectionsCsv, nodesCsv, outagesCsv, svg, html, geojson, gpkg;
  // Every name asked for, in the order writeResultFiles writes them.
  std::vector<std::string> all() const;
};
// reportName: the report file's name, or for the printer the data file's. A name derived
// from the report's that would be the data file gets the extension appended to the report's
// whole name instead.
ResultNames resultNames(FileSystem& files, const ResultFiles& asked,
                        const std::string& dataFileName, const std::string& reportName);

// Whether files written under both names would replace one another: the same existing file
// (also through links), or the same resolved name (FileSystem::resolvedName) for files that
// do not exist yet. A device is written directly, replaces nothing and clashes with nothing.
bool sameDestination(FileSystem& files, const std::string& a, const std::string& b);

// Writes every file asked for (resultNames), each under a temporary name. With pending
// given, each finished file waits there, to be put in place with the report and the export
// copy (PendingFiles::commitAll); without it, each takes its name when complete.
// dataFileName: the data file as the run used it (the node positions of the schematic are
// read from the file beside it; when that side file is refused, the SVG and HTML are not
// written and the failure names it; the map layers are not written without it). An explicit path
// naming the data file is not written. Returns the files that were not written; the others are
// written all the same.
std::vector<ResultFileFailure> writeResultFiles(FileSystem& files, const NetworkResults& results,
                                                const ResultFiles& asked,
                                                const std::string& dataFileName,
                                                const std::string& reportName,
                                                PendingFiles* pending = nullptr);

}  // namespace netcalc

#endif  // CALC_RESULTS_RESULT_FILES_H_
