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

void writeExportFile(FileSystem& files, const NetworkResults& results,
                     const std::string& dataFileName) {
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
  const bool district = recordsCarryDistrict(results);
  // Integers are scanned at 32 bits: a file the model's reader accepted holds 16-bit ones
  // only, which read the same, and one of --large may hold larger ones.
  int32_t districtNumber = 0, start = 0, end = 0, length = 0, size = 0, flag = 0;
  float loadValue = 0;
  for (const SectionResult& section : results.sections) {
    if (district) {
      in.scanInteger32(districtNumber);
      out.writeBytes(formatText(kDistrictField, districtNumber));
    }
    (void)(in.scanInteger32(start) && in.scanInteger32(end) && in.scanReal(loadValue) &&
           in.scanInteger32(length) && in.scanInteger32(size) && in.scanInteger32(flag));
    out.writeBytes(formatText(kSectionRecord, start, end, static_cast<double>(loadValue), length,
                              static_cast<int>(static_cast<uint8_t>(section.pipe)),
                              fixingFlag(static_cast<int16_t>(flag))));
  }

  while (const auto piece = in.readPiece(kLinePiece)) out.writeBytes(*piece);
}

}  // namespace netcalc
