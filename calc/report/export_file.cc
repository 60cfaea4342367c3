#include "calc/report/export_file.h"

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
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
std::size_t copiedPartEnd(const NetworkFile& file, bool& lineEnded) {
  const std::string_view text = file.text;
  const std::size_t recordEnd = file.parameterSpan.end;
  std::size_t at = recordEnd;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
  lineEnded = at == text.size() || text[at] == '\n';
  if (!lineEnded) return recordEnd;
  return at < text.size() ? at + 1 : at;
}

// Every section record on a line of its own, as the file gives it but with its chosen size
// and the flag that fixes it.
void writeSectionRecords(const NetworkFile& file, const NetworkResults& results,
                         DosTextWriter& out) {
  const NetworkRecords& r = file.records;
  const bool district = file.recordsCarryDistrict();
  for (int32_t k = 0; k < file.sectionCount(); ++k) {
    if (district) out.writeBytes(formatText(kDistrictField, file.sectionDistrict[k]));
    out.writeBytes(formatText(kSectionRecord, r.sectionStart[k], r.sectionEnd[k],
                              static_cast<double>(file.sectionValue[k]), r.sectionLength[k],
                              results.sections[k].pipe, fixingFlag(file.diameterFlag[k])));
  }
}

}  // namespace

ExportResult writeExportFile(FileSystem& files, const NetworkFile& file,
                             const NetworkResults& results, const std::string& dataFileName,
                             PendingFiles* pending) {
  ExportResult result;
  result.path = exportPath(dataFileName);
  const auto failed = [&](ExportResult::Status status, std::error_code error = {}) {
    result.status = status;
    result.error = error;
    return result;
  };
  if (files.sameFile(result.path, dataFileName)) return failed(ExportResult::Status::kIsDataFile);
  std::error_code error;
  std::unique_ptr<ReplacementFile> copy = files.replaceFile(result.path, error);
  if (!copy) {
    return error == std::errc::no_such_file_or_directory
               ? failed(ExportResult::Status::kNoFolder)
               : failed(ExportResult::Status::kFailed, error);
  }
  DosTextWriter out(copy->stream());
  bool lineEnded = false;
  const std::size_t copied = copiedPartEnd(file, lineEnded);
  out.writeBytes(std::string_view(file.text).substr(0, copied));
  if (!lineEnded) out.writeBytes("\n");
  writeSectionRecords(file, results, out);
  // The rest, beginning with what follows the last section record on its line.
  out.writeBytes(std::string_view(file.text).substr(file.sectionSpan.back().end));
  if (const std::error_code failure = pending ? copy->finish() : copy->commit()) {
    result.writeFailed = true;
    return failed(ExportResult::Status::kFailed, failure);
  }
  if (pending) pending->add(std::move(copy), PendingFiles::Role::kExport);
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
