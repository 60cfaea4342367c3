#include "calc/report/export_file.h"

#include "calc/host/console.h"
#include "calc/host/dos_text.h"
#include "calc/input/field_scanner.h"

namespace netcalc {
namespace {

// Lines are read as by a buffer of 80 characters: pieces of at most 79.
constexpr std::size_t kLinePiece = 79;
// The seven header lines and the parameter record.
constexpr int kCopiedLines = 8;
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

// Whether the file's section records begin with a district number: variants 1 and 2 with a
// district count other than 1. For a medium/high-pressure network given as variant 1 or 2
// (codes 11, 12) graph analysis has replaced calcVariant by 3, so the file's own variant is
// told by the district count: the reader keeps it only for variants 1 and 2 and sets it to
// 1 for every other variant.
bool recordsCarryDistrict(const NetworkModel& model) {
  if (model.districtCountRead == 1) return false;
  if (model.networkKind == kMediumOrHigh) return model.districtCount != 1;
  return model.calcVariant == kReducedLengths || model.calcVariant == kBuildingDensity;
}

}  // namespace

std::string exportPath(const std::string& dataFileName) {
  const std::size_t separator = dataFileName.find_last_of("/\\");
  const std::string base =
      separator == std::string::npos ? dataFileName : dataFileName.substr(separator + 1);
  return "out.dat/" + base;
}

void writeLargeExportFile(FileSystem& files, const std::string& dataFileName,
                          bool recordsCarryDistrict, const std::vector<int32_t>& sizes) {
  const std::optional<std::string> raw = files.readFile(dataFileName);
  if (!raw) return;
  std::unique_ptr<std::ostream> file = files.createFile(exportPath(dataFileName));
  if (!file) return;
  const std::string text = decodeDosText(*raw);
  FieldScanner in(text);
  DosTextWriter out(*file);
  for (int line = 0; line < kCopiedLines; ++line) {
    if (const auto piece = in.readPiece(kLinePiece)) out.writeBytes(*piece);
  }
  int32_t districtNumber = 0, start = 0, end = 0, length = 0, size = 0, flag = 0;
  float loadValue = 0;
  for (int32_t size_k : sizes) {
    if (recordsCarryDistrict) {
      in.scanInteger32(districtNumber);
      out.writeBytes(formatText(kDistrictField, districtNumber));
    }
    (void)(in.scanInteger32(start) && in.scanInteger32(end) && in.scanReal(loadValue) &&
           in.scanInteger32(length) && in.scanInteger32(size) && in.scanInteger32(flag));
    out.writeBytes(formatText(kSectionRecord, start, end, static_cast<double>(loadValue), length,
                              size_k, fixingFlag(static_cast<int16_t>(flag))));
  }
  while (const auto piece = in.readPiece(kLinePiece)) out.writeBytes(*piece);
}

void writeExportFile(FileSystem& files, const NetworkModel& model, const std::string& dataFileName,
                     const ExportSizes& exportSizes) {
  const std::optional<std::string> raw = files.readFile(dataFileName);
  if (!raw) return;
  std::unique_ptr<std::ostream> file = files.createFile(exportPath(dataFileName));
  if (!file) return;
  // The data file read again as the reader read it: as a DOS text stream, lines in pieces
  // of a buffer of 80, fields by the scanf conversions.
  const std::string text = decodeDosText(*raw);
  FieldScanner in(text);
  DosTextWriter out(*file);

  for (int line = 0; line < kCopiedLines; ++line) {
    if (const auto piece = in.readPiece(kLinePiece)) out.writeBytes(*piece);
  }

  // The records were accepted by the reader; a field that fails to convert leaves its value
  // and the rest of that record as they were, as a scanf would.
  const bool district = recordsCarryDistrict(model);
  int16_t districtNumber = 0, start = 0, end = 0, length = 0, size = 0, flag = 0;
  float loadValue = 0;
  for (int k = 1; k < model.lastSection; ++k) {
    if (district) {
      in.scanInteger(districtNumber);
      out.writeBytes(formatText(kDistrictField, districtNumber));
    }
    (void)(in.scanInteger(start) && in.scanInteger(end) && in.scanReal(loadValue) &&
           in.scanInteger(length) && in.scanInteger(size) && in.scanInteger(flag));
    out.writeBytes(formatText(kSectionRecord, start, end, static_cast<double>(loadValue), length,
                              static_cast<int>(exportSizes[k]), fixingFlag(flag)));
  }

  while (const auto piece = in.readPiece(kLinePiece)) out.writeBytes(*piece);
}

}  // namespace netcalc
