#include "calc/results/result_files.h"

#include <string_view>

#include "calc/results/csv_output.h"
#include "calc/results/json_output.h"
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
  if (!out) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotCreate, error};
  out->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  error = out->commit();
  if (error) return ResultFileFailure{path, ResultFileFailure::Kind::kCannotWrite, error};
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

}  // namespace

std::string ResultFiles::fixedNameOption() const {
  if (!jsonPath.empty()) return "--json=" + jsonPath;
  if (!csvPrefix.empty()) return "--csv=" + csvPrefix;
  if (!svgPath.empty()) return "--svg=" + svgPath;
  if (!htmlPath.empty()) return "--html=" + htmlPath;
  return "";
}

bool parseResultOption(const std::string& arg, ResultFiles& files) {
  bool given = false;
  return optionWithName(arg, "--json", true, files.json, files.jsonPath) ||
         optionWithName(arg, "--csv", false, given, files.csvPrefix) ||
         optionWithName(arg, "--svg", true, files.svg, files.svgPath) ||
         optionWithName(arg, "--html", false, given, files.htmlPath);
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
      failed.push_back({path, ResultFileFailure::Kind::kIsDataFile, {}});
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
  // A refused side file leaves the schematic out.
  const bool schematic = asked.svg || !asked.htmlPath.empty();
  const SideFile side =
      schematic ? readSideFile(files, dataFileName, results.nodes.size()) : SideFile{};
  if (side.refused()) failed.push_back(sideFileFailure(side));
  if (schematic && !side.refused()) {
    const NodePositions positions = layoutNodes(results, side.positions);
    const std::string svg = schematicSvg(results, positions);
    if (asked.svg) {
      write(asked.svgPath.empty() ? defaultName(files, reportName, ".svg", dataFileName)
                                  : asked.svgPath,
            svg);
    }
    if (!asked.htmlPath.empty()) write(asked.htmlPath, schematicHtml(results, svg, dataFileName));
  }
  return failed;
}

}  // namespace netcalc
