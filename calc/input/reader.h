// The data file reader: the first phase of every calculation. It reads one network data
// file in one pass, checks every record as it goes, spreads the loads by calculation
// variant, derives the two factors of the loss law and saves blocks 5 to 14. It accepts a
// file completely or not at all: the first fault ends the run with its message.
#ifndef CALC_INPUT_READER_H_
#define CALC_INPUT_READER_H_

#include <string>
#include <string_view>

#include "calc/host/console.h"
#include "calc/host/files.h"
#include "calc/input/field_scanner.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// Opens the file (fault "Не могу открыть файл '%s'\n" when it cannot; "Файл '%s' слишком
// велик для данных сети\n", before reading it whole, when it holds more than limit
// bytes), shows "Ввод данных %s ...\n\r" on the console and returns its text
// (dataFileText: a UTF-8 file is turned into CP866 first). Both readers start with it.
std::string loadDataFileText(Console& console, FileSystem& files, const std::string& dataFileName,
                             std::size_t limit);

// loadDataFileText up to kDataFileLimit, then the text read as readNetworkText does,
// naming the file in its faults.
void readNetwork(NetworkModel& model, SwapStore& store, Console& console, FileSystem& files,
                 const std::string& dataFileName);

// Reads the network from the text of a data file as a DOS text stream delivers it (CR of
// CR LF dropped, nothing after Ctrl-Z; see decodeDosText). Rewrites the whole model (also
// the counts that later phases set) and, only once the last pipe record has been read and
// checked, saves blocks 5 to 14 in that order.
// Failures end the run (FatalError, status 1) with the message of the first faulty record,
// before anything is saved. Besides the format's own checks it refuses negative counts, a
// file without section or source records ("Ошибка в параметрах\n") and, in variants 1 and
// 2, a district whose section weights add up to 0 ("Нулевой суммарный вес участков района
// %d\n"); integer fields must fit 16 bits and real fields must be decimal numbers within
// the range of float (field_scanner.h).
// With a file name, the message of a faulty record is followed (on a line of its own) by
// "%s:%d: '%s'\n": the file, the line number and the text of the field that failed (the
// field that does not convert, or the one out of range).
void readNetworkText(NetworkModel& model, SwapStore& store, std::string_view text,
                     const std::string& fileName = "");

// The layout of the records, shared with the export, which reads the file again.

// The position just after the last field of the parameter record, as the reader finds it
// after the seven header pieces. REQUIRES: a text that the reader accepted.
std::size_t parameterRecordEnd(std::string_view text);

// One section record as read.
struct SectionRecord {
  int16_t district = 1;
  int16_t start = 0;
  int16_t end = 0;
  float loadValue = 0;
  int16_t length = 0;  // m
  int16_t pipe = 0;
  int16_t flag = 0;
};

// "%hd %hd %f %hd %hd %hd", or with withDistrict "%d %d %d %f %d %d %d", the district first
// (otherwise district is 1). Fields are taken up to the first that fails; false then.
bool scanSectionRecord(FieldScanner& scanner, bool withDistrict, SectionRecord& record);

}  // namespace netcalc

#endif  // CALC_INPUT_READER_H_
