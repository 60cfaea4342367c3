#include "calc/report/export_file.h"

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
#include "calc/input/data_text.h"
#include "calc/input/field_scanner.h"
#include "calc/input/large_reader.h"
#include "calc/input/reader.h"
#include "calc/model/messages.h"

namespace netcalc {
namespace {

constexpr char kDistrictField[] = "%d ";
constexpr char kSectionRecord[] = "%d %d %g %d %d %d\n";

// The flag that fixes the chosen size: new 1, existing 3, prospective 11.
int fixingFlag(int16_t flag) {
  switch (flag) {
    case kNewSection:
      return kNewFixed;
    case kExisting:
    case kExistingUnusable:
      return kExistingFixed;
    case kProspective:
      return kProspectiveFixed;
    default:
      return flag;
  }
}

// Whether the file's section records begin with a district number: variants 1 and 2 (also
// codes 11 and 12) with a district count other than 1.
bool recordsCarryDistrict(const NetworkResults& results) {
  const int variant = results.calcCode % 10;
  return (variant == kReducedLengths || variant == kBuildingDensity) &&
         results.districtCountRead != 1;
}

}  // namespace

std::string exportPath(const std::string& dataFileName) {
  const std::size_t separator = dataFileName.find_last_of("/\\");
  const std::string base =
      separator == std::string::npos ? dataFileName : dataFileName.substr(separator + 1);
  return "out.dat/" + base;
}

namespace {

// Where the copied part ends: after the parameter record and the rest of its line when that
// holds only blanks and the line end; else just after the record (the section records then
// start on a line of their own).
std::size_t copiedPartEnd(std::string_view text, bool wide, bool& lineEnded) {
  const std::size_t recordEnd = wide ? largeParameterRecordEnd(text) : parameterRecordEnd(text);
  std::size_t at = recordEnd;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  lineEnded = at == text.size() || text[at] == '\n';
  if (!lineEnded) return recordEnd;
  return at < text.size() ? at + 1 : at;
}

}  // namespace

ExportResult writeExportFile(FileSystem& files, const NetworkResults& results,
                             const std::string& dataFileName, PendingFiles* pending) {
  ExportResult result;
  result.path = exportPath(dataFileName);
  const auto failed = [&](ExportResult::Status status, std::error_code error = {}) {
    result.status = status;
    result.error = error;
    return result;
  };
  if (files.sameFile(result.path, dataFileName)) return failed(ExportResult::Status::kIsDataFile);
  const std::optional<std::string> raw = files.readFile(dataFileName);
  if (!raw) return failed(ExportResult::Status::kFailed, std::make_error_code(std::errc::io_error));
  std::error_code error;
  std::unique_ptr<ReplacementFile> file = files.replaceFile(result.path, error);
  if (!file) {
    return error == std::errc::no_such_file_or_directory
               ? failed(ExportResult::Status::kNoFolder)
               : failed(ExportResult::Status::kFailed, error);
  }
  // The data file read again as the reader read it.
  const std::string text = dataFileText(*raw);
  DosTextWriter out(file->stream());
  bool lineEnded = false;
  const std::size_t copied =
      copiedPartEnd(text, results.columns == SectionColumns::kWide, lineEnded);
  out.writeBytes(std::string_view(text).substr(0, copied));
  if (!lineEnded) out.writeBytes("\n");

  // The records were accepted by the reader; a field that fails to convert leaves its value
  // and the rest of that record as they were, as a scanf would.
  FieldScanner in(text, copied);
  const bool district = recordsCarryDistrict(results);
  // A network of --large holds integers beyond 16 bits.
  SectionRecord r;
  WideSectionRecord wide;
  for (const SectionResult& section : results.sections) {
    if (results.columns == SectionColumns::kWide) {
      scanWideSectionRecord(in, district, wide);
    } else {
      scanSectionRecord(in, district, r);
      wide = {r.district, r.start, r.end, r.loadValue, r.length, r.pipe, r.flag};
    }
    if (district) out.writeBytes(formatText(kDistrictField, wide.district));
    out.writeBytes(formatText(kSectionRecord, wide.start, wide.end,
                              static_cast<double>(wide.loadValue), wide.length,
                              static_cast<int>(static_cast<uint8_t>(section.pipe)),
                              fixingFlag(static_cast<int16_t>(wide.flag))));
  }
  // The rest, beginning with what follows the last section record on its line.
  out.writeBytes(std::string_view(text).substr(in.position()));
  if (const std::error_code failure = pending ? file->finish() : file->commit()) {
    result.writeFailed = true;
    return failed(ExportResult::Status::kFailed, failure);
  }
  if (pending) pending->add(std::move(file), PendingFiles::Role::kExport);
  return result;
}

std::string exportConsoleLine(const ExportResult& result) {
  switch (result.status) {
    case ExportResult::Status::kWritten:
      return "";
    case ExportResult::Status::kNoFolder:
      return msg::kExportNoFolder;
    case ExportResult::Status::kIsDataFile:
      return formatText(msg::kExportIsDataFile, result.path.c_str());
    case ExportResult::Status::kFailed:
      break;
  }
  return formatText(msg::kExportFailed, result.path.c_str(), result.error.message().c_str());
}

}  // namespace netcalc
