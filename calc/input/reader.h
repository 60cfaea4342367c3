// The data file reader: the first phase of every calculation. It reads one network data
// file in one pass into the network structure of calc/network/, checks every record as it
// goes, spreads the loads by calculation variant and derives the two factors of the loss
// law. It accepts a file completely or not at all: the first fault ends the run with its
// message. One table of limits says how large a network it takes: the network model's
// capacities and 16-bit integer fields, or (netcalc --large) what 32-bit integers hold.
#ifndef CALC_INPUT_READER_H_
#define CALC_INPUT_READER_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"

namespace netcalc {

// The most sections netcalc --large takes (so at most one node more in a network it
// accepts, which must be connected): a check of a town of 10^6 sections takes some 11 s and
// 400 MB, a design 13 to 30 minutes and 640 MB.
constexpr int32_t kLargeSectionLimit = 1000000;

// The largest data file netcalc --large reads: a network of 10^6 sections takes about
// 25 MB (its records some 25 bytes each).
constexpr std::size_t kLargeDataFileLimit = 256u << 20;

// How large a network the reader takes. A count beyond its limit is refused at the
// parameter record, before any record after it is read.
struct ReaderLimits {
  bool wideIntegers = false;  // integer fields up to 32 bits, else 16 (field_scanner.h)
  int32_t sections = 0;       // the most records of each kind
  int32_t sources = 0;
  int32_t consumers = 0;  // also those that variant 3 makes of the section loads
  int32_t districts = 0;
  int32_t pipeSizes = 0;
  std::size_t fileBytes = 0;  // the largest data file
  // The capacity fault: "Сеть слишком велика\n" pointing at the count that is too large,
  // or with namesSectionLimit "Сеть слишком велика: больше %d участков\n" with `sections`.
  bool namesSectionLimit = false;
};

// The network model's capacities (network_model.h: every array keeps its entry 0, and
// section 1 is the root pseudo-section).
inline constexpr ReaderLimits kModelLimits{false,
                                           kSectionCapacity - 2,
                                           kSourceCapacity - 1,
                                           kConsumerCapacity - 1,
                                           kDistrictCapacity - 1,
                                           kPipeSizeCapacity - 1,
                                           kDataFileLimit,
                                           false};
inline constexpr ReaderLimits kLargeLimits{true,
                                           kLargeSectionLimit,
                                           std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::max(),
                                           std::numeric_limits<int32_t>::max(),
                                           kLargeDataFileLimit,
                                           true};

// Opens the file (fault "Не могу открыть файл '%s'\n" when it cannot; "Файл '%s' слишком
// велик для данных сети\n", before reading it whole, when it holds more than limit
// bytes), shows "Ввод данных %s ...\n\r" on the console and returns its text
// (dataFileText: a UTF-8 file is turned into CP866 first).
std::string loadDataFileText(Console& console, FileSystem& files, const std::string& dataFileName,
                             std::size_t limit);

// loadDataFileText up to limits.fileBytes, then the text read as readNetworkFile does,
// naming the file in its faults.
NetworkFile loadNetworkFile(Console& console, FileSystem& files, const std::string& dataFileName,
                            const ReaderLimits& limits);

// Reads the network from the text of a data file as a DOS text stream delivers it (CR of
// CR LF dropped, nothing after Ctrl-Z; see decodeDosText); the structure keeps the text.
// REQUIRES: a text below 4 GiB, which the 32-bit spans index (both file limits are far
// below it).
// Failures end the run (FatalError, status 1) with the message of the first faulty record.
// Besides the format's own checks it refuses negative counts, a file without section or
// source records ("Ошибка в параметрах\n"), in variants 1 and 2 a district whose section
// weights add up to 0 ("Нулевой суммарный вес участков района %d\n"), and a load that is
// not a number or takes the total flow beyond the range of float (the message of its
// record, the section records first, then the consumers); integer fields must fit 16 bits
// (32 with limits.wideIntegers) and real fields must be decimal numbers within the range of
// float (field_scanner.h).
// With a file name, the message of a faulty record is followed (on a line of its own) by
// "%s:%d: '%s'\n": the file, the line number and the text of the field that failed (the
// field that does not convert, or the one out of range). The messages and their locations
// do not depend on the limits; only the capacity fault does (ReaderLimits).
NetworkFile readNetworkFile(std::string text, const ReaderLimits& limits,
                            const std::string& fileName = "");

// readNetworkFile within kModelLimits, then the network model projected from it
// (projectToModel: the whole model rewritten, blocks 5 to 14 saved), for the exact engine
// and the tools that drive it. Nothing is saved when the text is refused.
void readNetworkText(NetworkModel& model, SwapStore& store, std::string_view text,
                     const std::string& fileName = "");

}  // namespace netcalc

#endif  // CALC_INPUT_READER_H_
