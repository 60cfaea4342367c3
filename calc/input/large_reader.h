// The data file reader for networks beyond the network model's capacities (netcalc
// --large): the same file format and the same checks and messages as the reader of
// reader.h, but counts, node numbers and lengths up to what 32-bit integers hold, read
// into the growable network records of calc/network/ instead of the model.
#ifndef CALC_INPUT_LARGE_READER_H_
#define CALC_INPUT_LARGE_READER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/network/large_network_file.h"

namespace netcalc {

// The most sections netcalc --large takes (so at most one node more in a network it
// accepts, which must be connected): a check of a town of 10^6 sections takes some 11 s and
// 400 MB, a design 13 to 30 minutes and 640 MB. A parameter record that gives more is refused
// before any record after it is read.
constexpr int32_t kLargeSectionLimit = 1000000;

// The largest data file netcalc --large reads: a network of 10^6 sections takes about
// 25 MB (its records some 25 bytes each).
constexpr std::size_t kLargeDataFileLimit = 256u << 20;

// Reads the text of a data file (as decodeDosText delivers it). Faults end the run
// (FatalError, status 1) with the reader's messages; the message of a record names its
// position in the file, which may exceed 16 bits here. Beyond the model's reader, the counts
// may be anything up to 32-bit integers, but more sections than kLargeSectionLimit end the
// run at the parameter record ("Сеть слишком велика: больше %d участков\n", the limit).
// A header line ends at a NUL byte, as the model's reader keeps it, and the loads are
// checked against the range of float as the model's reader checks them.
LargeNetworkFile readLargeNetworkText(std::string_view text);

// The layout of the records with 32-bit integers, shared with the export, which reads the
// file again (the counterparts of reader.h's).
class FieldScanner;
struct WideSectionRecord {
  int32_t district = 1;
  int32_t start = 0;
  int32_t end = 0;
  float loadValue = 0;
  int32_t length = 0;  // m
  int32_t pipe = 0;
  int32_t flag = 0;
};
// Fields are taken up to the first that fails; false then.
bool scanWideSectionRecord(FieldScanner& scanner, bool withDistrict, WideSectionRecord& record);
// The position just after the last field of the parameter record. REQUIRES: a text that
// readLargeNetworkText accepted.
std::size_t largeParameterRecordEnd(std::string_view text);

}  // namespace netcalc

#endif  // CALC_INPUT_LARGE_READER_H_
