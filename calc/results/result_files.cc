#include "calc/results/result_files.h"

#include <string_view>

#include "calc/results/csv_output.h"
#include "calc/results/json_output.h"
#include "calc/results/map_layers.h"
#include "calc/results/node_positions.h"
#include "calc/results/schematic.h"

namespace netcalc {
namespace {

// An option with an optional "=NAME": true when arg is it; name gets what follows "=".
// "--opt=" with nothing after it is not taken.
bool optionWithName(const std::string& arg, std::string_view option, bool nameOptional, bool& given,
                    std::string& name) {
  if (!arg.starts_with(option)) return false;
  const std::string_view rest = std::string_view(arg).substr(option.size());
  if (rest.empty()) {
    if (!nameOptional) return false;
    given = true;
    return true;
  }
  if (rest[0] != '=' || rest.size() == 1) return false;
  given = true;
  name = std::string(rest.substr(1));
  return true;
}

// Writes bytes to path as a replacement put in place when complete, so that a failure
// leaves an older file as it was.
std::optional<ResultFileFailure> writeWhole(FileSystem& files, const std::string& path,
                                            const std::string& bytes) {
  std::error_code error;
  std::unique_ptr<ReplacementFile> out = files.replaceFile(path, error);
  if (!out) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotCreate, error, {}};
  out->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  error = out->commit();
  if (error) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotWrite, error, {}};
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

// --geojson and --gpkg: only at the positions of the side file, never at invented ones.
void writeMapLayers(FileSystem& files, const NetworkResults& results, const ResultFiles& asked,
                    const std::string& dataFileName, const std::string& reportName,
                    std::vector<ResultFileFailure>& failed) {
  const std::string sideFile = positionsFileFor(dataFileName);
  const std::optional<std::string> side = files.readFile(sideFile);
  if (!side) {
    failed.push_back({sideFile, ResultFileFailure::Kind::kNoPositions, {}, {}});
    return;
  }
  const NodePositions positions = parseNodePositions(*side);
  const std::string crs = positionsCrs(*side);
  if (asked.geojson) {
    const std::string path = asked.geojsonPath.empty()
                                 ? defaultName(files, reportName, ".geojson", dataFileName)
                                 : asked.geojsonPath;
    if (path == dataFileName || files.sameFile(path, dataFileName)) {
      failed.push_back({path, ResultFileFailure::Kind::kIsDataFile, {}, {}});
    } else if (const auto failure = writeWhole(files, path, mapGeoJson(results, positions, crs))) {
      failed.push_back(*failure);
    }
  }
  if (!asked.gpkgPath.empty()) {
    if (asked.gpkgPath == dataFileName || files.sameFile(asked.gpkgPath, dataFileName)) {
      failed.push_back({asked.gpkgPath, ResultFileFailure::Kind::kIsDataFile, {}, {}});
    } else if (auto why = writeGeoPackage(asked.gpkgPath, results, positions, crs)) {
      failed.push_back({asked.gpkgPath, ResultFileFailure::Kind::kMapLayer, {}, *why});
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

bool parseResultOption(const std::string& arg, ResultFiles& files) {
  bool given = false;
  return optionWithName(arg, "--json", true, files.json, files.jsonPath) ||
         optionWithName(arg, "--csv", false, given, files.csvPrefix) ||
         optionWithName(arg, "--svg", true, files.svg, files.svgPath) ||
         optionWithName(arg, "--html", false, given, files.htmlPath) ||
         optionWithName(arg, "--geojson", true, files.geojson, files.geojsonPath) ||
         optionWithName(arg, "--gpkg", false, given, files.gpkgPath);
}

std::string withExtension(const std::string& name, const std::string& extension) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t point = name.find_last_of('.');
  if (point == std::string::npos || point < baseStart) return name + extension;
  return name.substr(0, point) + extension;
}

std::vector<ResultFileFailure> writeResultFiles(FileSystem& files, const NetworkResults& results,
                                                const ResultFiles& asked,
                                                const std::string& dataFileName,
                                                const std::string& reportName) {
  std::vector<ResultFileFailure> failed;
  // The data file is never written over.
  const auto write = [&](const std::string& path, const std::string& bytes) {
    if (path == dataFileName || files.sameFile(path, dataFileName)) {
      failed.push_back({path, ResultFileFailure::Kind::kIsDataFile, {}, {}});
    } else if (const auto failure = writeWhole(files, path, bytes)) {
      failed.push_back(*failure);
    }
  };
  if (asked.json) {
    write(asked.jsonPath.empty() ? defaultName(files, reportName, ".json", dataFileName)
                                 : asked.jsonPath,
          resultsJson(results, dataFileName));
  }
  if (!asked.csvPrefix.empty()) {
    write(asked.csvPrefix + ".sections.csv", sectionsCsv(results));
    write(asked.csvPrefix + ".nodes.csv", nodesCsv(results));
  }
  if (asked.svg || !asked.htmlPath.empty()) {
    const std::optional<std::string> side = files.readFile(positionsFileFor(dataFileName));
    const NodePositions positions =
        layoutNodes(results, side ? parseNodePositions(*side) : NodePositions{});
    const std::string svg = schematicSvg(results, positions);
    if (asked.svg) {
      write(asked.svgPath.empty() ? defaultName(files, reportName, ".svg", dataFileName)
                                  : asked.svgPath,
            svg);
    }
    if (!asked.htmlPath.empty()) write(asked.htmlPath, schematicHtml(results, svg, dataFileName));
  }
  if (asked.geojson || !asked.gpkgPath.empty())
    writeMapLayers(files, results, asked, dataFileName, reportName, failed);
  return failed;
}

}  // namespace netcalc
