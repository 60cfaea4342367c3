// The export copy of a data file after a design: the same file with every section record
// carrying its calculated size and a fixing flag, in out.dat/ below the current directory.
#ifndef CALC_REPORT_EXPORT_FILE_H_
#define CALC_REPORT_EXPORT_FILE_H_

#include <array>
#include <cstdint>
#include <string>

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
// out.dat directory is never created. A data file that cannot be read again or an export
// file that cannot be created is silent: no export file is written and the run goes on. A
// write or close that fails removes the half-written export and ends the run (FatalError,
// status 1, "Ошибка записи в файл '%s': %s\n" with the path and the system's reason).
void writeExportFile(FileSystem& files, const NetworkModel& model, const std::string& dataFileName,
                     const ExportSizes& exportSizes);

}  // namespace netcalc

#endif  // CALC_REPORT_EXPORT_FILE_H_
