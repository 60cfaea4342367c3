#include "calc/results/result_files.h"

#include <functional>
#include <string_view>

#include "calc/results/csv_output.h"
#include "calc/results/json_output.h"
#include "calc/results/map_layers.h"
#include "calc/results/node_positions.h"
#include "calc/results/results_page.h"
#include "calc/results/schematic.h"
#include "calc/results/study_output.h"

namespace netcalc {
namespace {

// What writes a result file's bytes into its stream, as it makes them.
using Contents = std::function<void(std::ostream&)>;

Contents bytesOf(const std::string& bytes) {
  return [&bytes](std::ostream& out) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  };
}

// Writes contents to path as a replacement put in place when complete (or, with pending, when
// the run's files are), so that a failure leaves an older file as it was.
std::optional<ResultFileFailure> writeReplacement(FileSystem& files, const std::string& path,
                                                  const Contents& contents, PendingFiles* pending) {
  std::error_code error;
  std::unique_ptr<ReplacementFile> out = files.replaceFile(path, error);
  if (!out) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotCreate, error, {}};
  contents(out->stream());
  error = pending ? out->finish() : out->commit();
  if (error) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotWrite, error, {}};
  if (pending) pending->add(std::move(out), PendingFiles::Role::kResult);
  return std::nullopt;
}

// A file asked for without a name: the report's name with the extension, unless that is the
// data file itself (a data file named net.json), then the report's whole name and the
// extension.
std::string defaultName(FileSystem& files, const std::string& reportName,
                        const std::string& extension, const std::string& dataFileName) {
  const std::string name = withExtension(reportName, extension);
  return name == dataFileName || files.sameFile(name, dataFileName) ? reportName + extension : name;
}

// Why the schematic is not written, for a side file that is refused.
ResultFileFailure sideFileFailure(const SideFile& side) {
  using Kind = ResultFileFailure::Kind;
  ResultFileFailure failure{side.path, Kind::kSideFileCannotRead, side.error};
  switch (side.status) {
    case SideFile::Status::kNotRegular:
      failure.kind = Kind::kSideFileNotRegular;
      break;
    case SideFile::Status::kTooLarge:
      failure.kind = Kind::kSideFileTooLarge;
      break;
    case SideFile::Status::kBadPosition:
      failure.kind = Kind::kBadNodePosition;
      failure.line = side.line;
      failure.field = side.field;
      break;
    default:
      break;
  }
  return failure;
}

// --geojson and --gpkg: only at the positions of the side file, never at invented ones.
// write: as writeResultFiles' own (the data file is never written over).
template <typename Write>
void writeMapLayers(const NetworkResults& results, const ResultNames& names, const SideFile& side,
                    std::vector<ResultFileFailure>& failed, const Write& write) {
  if (side.status == SideFile::Status::kNone) {
    failed.push_back({side.path, ResultFileFailure::Kind::kNoPositions, {}});
    return;
  }
  if (!names.geojson.empty()) {
    write(names.geojson,
          [&](std::ostream& out) { writeMapGeoJson(out, results, side.positions, side.crs); });
  }
  if (!names.gpkg.empty()) {
    const auto deliver = [&](std::string_view bytes) {
      write(names.gpkg, [bytes](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      });
    };
    if (auto why = makeGeoPackage(results, side.positions, side.crs, deliver)) {
      ResultFileFailure failure{names.gpkg, ResultFileFailure::Kind::kMapLayer, {}};
      failure.reason = *why;
      failed.push_back(failure);
    }
  }
}

}  // namespace

std::string ResultFiles::fixedNameOption() const {
  if (!jsonPath.empty()) return "--json=" + jsonPath;
  if (!csvPrefix.empty()) return "--csv=" + csvPrefix;
  if (!svgPath.empty()) return "--svg=" + svgPath;
  if (!htmlPath.empty()) return "--html=" + htmlPath;
  if (!geojsonPath.empty()) return "--geojson=" + geojsonPath;
  if (!gpkgPath.empty()) return "--gpkg=" + gpkgPath;
  return "";
}

std::string withExtension(const std::string& name, const std::string& extension) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t point = name.find_last_of('.');
  if (point == std::string::npos || point < baseStart) return name + extension;
  return name.substr(0, point) + extension;
}

ResultNames resultNames(FileSystem& files, const ResultFiles& asked,
                        const std::string& dataFileName, const std::string& reportName) {
  ResultNames names;
  if (asked.json) {
    names.json = asked.jsonPath.empty() ? defaultName(files, reportName, ".json", dataFileName)
                                        : asked.jsonPath;
  }
  if (!asked.csvPrefix.empty()) {
    names.sectionsCsv = asked.csvPrefix + ".sections.csv";
    names.nodesCsv = asked.csvPrefix + ".nodes.csv";
    if (asked.outages) names.outagesCsv = asked.csvPrefix + ".outages.csv";
  }
  if (asked.svg) {
    names.svg = asked.svgPath.empty() ? defaultName(files, reportName, ".svg", dataFileName)
                                      : asked.svgPath;
  }
  names.html = asked.htmlPath;
  if (asked.geojson) {
    names.geojson = asked.geojsonPath.empty()
                        ? defaultName(files, reportName, ".geojson", dataFileName)
                        : asked.geojsonPath;
  }
  names.gpkg = asked.gpkgPath;
  return names;
}

std::vector<std::string> ResultNames::all() const {
  std::vector<std::string> paths;
  for (const std::string* name :
       {&json, &sectionsCsv, &nodesCsv, &outagesCsv, &svg, &html, &geojson, &gpkg}) {
    if (!name->empty()) paths.push_back(*name);
  }
  return paths;
}

bool sameDestination(FileSystem& files, const std::string& a, const std::string& b) {
  if (files.isDevice(a) || files.isDevice(b)) return false;
  return a == b || files.sameFile(a, b) || files.resolvedName(a) == files.resolvedName(b);
}

std::vector<ResultFileFailure> writeResultFiles(FileSystem& files, const NetworkResults& results,
                                                const ResultFiles& asked,
                                                const std::string& dataFileName,
                                                const std::string& reportName,
                                                PendingFiles* pending) {
  std::vector<ResultFileFailure> failed;
  const ResultNames names = resultNames(files, asked, dataFileName, reportName);
  // The data file is never written over.
  const auto write = [&](const std::string& path, const Contents& contents) {
    if (path == dataFileName || files.sameFile(path, dataFileName)) {
      failed.push_back({path, ResultFileFailure::Kind::kIsDataFile, {}});
    } else if (const auto failure = writeReplacement(files, path, contents, pending)) {
      failed.push_back(*failure);
    }
  };
  // The JSON, CSV and map layers are written row by row into their files as they go.
  if (asked.json) {
    write(names.json, [&](std::ostream& out) { writeResultsJson(out, results, dataFileName); });
  }
  if (!asked.csvPrefix.empty()) {
    write(names.sectionsCsv, [&](std::ostream& out) { writeSectionsCsv(out, results); });
    write(names.nodesCsv, [&](std::ostream& out) { writeNodesCsv(out, results); });
    if (!names.outagesCsv.empty()) {
      write(names.outagesCsv, [&](std::ostream& out) { out << outagesCsv(results); });
    }
  }
  // A refused side file leaves the schematic and the map layers out.
  const bool schematic = asked.svg || !asked.htmlPath.empty();
  const bool maps = !names.geojson.empty() || !names.gpkg.empty();
  const SideFile side =
      schematic || maps ? readSideFile(files, dataFileName, results.nodes.size()) : SideFile{};
  if (side.refused()) failed.push_back(sideFileFailure(side));
  if (schematic && !side.refused()) {
    const NodePositions positions = layoutNodes(results, side.positions);
    const std::string svg = schematicSvg(results, positions);
    if (asked.svg) write(names.svg, bytesOf(svg));
    if (!asked.htmlPath.empty()) {
      const std::string html = schematicHtml(results, svg, dataFileName);
      write(names.html, bytesOf(html));
    }
  }
  if (maps && !side.refused()) writeMapLayers(results, names, side, failed, write);
  return failed;
}

}  // namespace netcalc
