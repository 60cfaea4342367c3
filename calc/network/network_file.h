// What one data file says of a network, as the reader accepted it: growable arrays with
// 32-bit counts, node numbers and lengths, whatever the engine that calculates it, and where
// in the text every record lies, so that the export copy is written from the records without
// reading the file again. The network model of the exact engine is projected from it
// (model_projection.h).
#ifndef CALC_NETWORK_NETWORK_FILE_H_
#define CALC_NETWORK_NETWORK_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/model/network_model.h"
#include "calc/network/pipe_network.h"

namespace netcalc {

// Bytes [begin, end) of the text: of a header piece the piece with its line end; of a
// record its first field (after the white space before it) up to just after its last.
struct TextSpan {
  uint32_t begin = 0;
  uint32_t end = 0;
};

struct NetworkFile {
  // The file as the reader read it (CP866, DOS text decoded: dataFileText); every span
  // indexes it.
  std::string text;
  std::array<TextSpan, kHeaderLineCount> headerSpan;
  TextSpan parameterSpan;
  std::vector<TextSpan> sectionSpan;       // by section, file order
  std::vector<TextSpan> sourceSpan;        // by source
  std::vector<TextSpan> consumerSpan;      // by consumer record (none in variant 3)
  std::vector<TextSpan> districtLoadSpan;  // by district (variants 1 and 2)
  std::vector<TextSpan> pipeSpan;          // by size: entry p - 1 is size p

  // The header lines as C strings take them: a NUL byte ends a line (CP866, each with its
  // line end when it fitted).
  std::array<std::string, kHeaderLineCount> headerLines;
  NetworkRecords records;                // sectionPipe: the given size, raised to 1 where a
                                         // new section (flag 0, 4, 10) gives none
  std::vector<int32_t> givenPipe;        // as the file gives it, by section
  std::vector<int16_t> diameterFlag;     // by section
  std::vector<int32_t> sectionDistrict;  // by section: 1 where the records carry none
  std::vector<float> sectionValue;       // by section: the load value as the record gives it
  std::vector<float> sourceFlowLimit;    // m3/h, by source
  std::vector<float> districtLoad;       // m3/h, by district (variants 1 and 2)
  std::vector<float> pipeOuterDiameter;  // mm, by size number (entry 0 unused)
  std::vector<float> pipeWall;           // mm, by size number
  float gasDensity = 0;                  // kg/m3
  float gasViscosity = 0;                // m2/s
  float localLossFactor = 0;
  float minPressure = 0;  // held (squared for medium/high pressure)
  int16_t calcCode = 0;   // 10 x networkKind + calcVariant, as the file gives it
  int16_t networkKind = 0;
  int16_t calcVariant = 0;    // as read
  int32_t districtCount = 1;  // 1 unless the variant is 1 or 2
  int32_t districtCountRead = 0;
  int32_t consumerCount = 0;  // as the parameter record gives it

  int32_t sectionCount() const { return static_cast<int32_t>(records.sectionStart.size()); }
  int32_t pipeSizeCount() const { return static_cast<int32_t>(pipeWall.size()) - 1; }
  std::string_view spanText(TextSpan span) const {
    return std::string_view(text).substr(span.begin, span.end - span.begin);
  }
  // Whether the section records begin with a district number: variants 1 and 2 (also codes
  // 11 and 12) with a district count other than 1.
  bool recordsCarryDistrict() const { return districtCount != 1; }
};

// The name the --large engine knows the structure by.
using LargeNetworkFile = NetworkFile;

}  // namespace netcalc

#endif  // CALC_NETWORK_NETWORK_FILE_H_
