// The export copy of a data file after a design: the same file with every section record
// carrying its calculated size and a fixing flag, in out.dat/ below the current directory.
#ifndef CALC_REPORT_EXPORT_FILE_H_
#define CALC_REPORT_EXPORT_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/host/files.h"
#include "calc/model/network_model.h"

namespace netcalc {

// The chosen size number of every section in file order: entry k for file record k.
using ExportSizes = std::array<uint8_t, kSectionCapacity>;

// "out.dat/" and the base name of the data file (what follows its last "/" or "\"); the
// export goes below the current directory, whatever directory the data file is in.
std::string exportPath(const std::string& dataFileName);

// REQUIRES: the data file is the one the reader accepted; exportSizes[k] is the chosen
// size of file record k. Copies the seven header lines and the parameter record, rewrites
// every section record with its chosen size and a fixing flag, and copies the rest. The
// out.dat directory is never created. Every failure is silent: no export file is written and the
// run goes on.
void writeExportFile(FileSystem& files, const NetworkModel& model, const std::string& dataFileName,
                     const ExportSizes& exportSizes);

// The same for a network beyond the model's capacities (netcalc --large): sizes[k - 1] is
// the chosen size of file record k, recordsCarryDistrict whether its records begin with a
// district number; integer fields are read as 32-bit.
void writeLargeExportFile(FileSystem& files, const std::string& dataFileName,
                          bool recordsCarryDistrict, const std::vector<int32_t>& sizes);

}  // namespace netcalc

#endif  // CALC_REPORT_EXPORT_FILE_H_
