// The data file that --like takes everything but its sections from: the header lines, the
// parameters, the supply points, the consumers and the pipe assortment of a network with
// path loads (calculation code 0 or 10), read as netcalc reads them.
#ifndef IMPORT_BASE_FILE_H_
#define IMPORT_BASE_FILE_H_

#include <optional>
#include <string>
#include <string_view>

#include "entry/writer/data_file.h"

namespace netimport {

// Reads bytes (CP866 text, CR LF or LF) into records: header lines 1 to 5 and 7 as they
// stand, the parameter record, the supply point, consumer and pipe records; the section
// records are passed over and records.sections left empty. Returns why the file cannot be
// taken (a record missing or not a number, a count that is not a whole number, a
// calculation code other than 0 or 10), else nothing.
std::optional<std::string> readBaseFile(std::string_view bytes, netin::DataFileRecords& records);

}  // namespace netimport

#endif  // IMPORT_BASE_FILE_H_
