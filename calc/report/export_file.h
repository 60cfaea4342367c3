// The export copy of a data file after a design: the same file with every section record
// carrying its calculated size and a fixing flag, in out.dat/ below the current directory.
#ifndef CALC_REPORT_EXPORT_FILE_H_
#define CALC_REPORT_EXPORT_FILE_H_

#include <string>

#include "calc/host/files.h"
#include "calc/results/results.h"

namespace netcalc {

// "out.dat/" and the base name of the data file (what follows its last "/" or "\"); the
// export goes below the current directory, whatever directory the data file is in.
std::string exportPath(const std::string& dataFileName);

// REQUIRES: the data file is the one the reader accepted; results.sections holds its
// records in file order with their chosen sizes. Copies the seven header lines and the parameter
// record, rewrites every section record with its chosen size and a fixing flag, and copies the
// rest. The out.dat directory is never created. Every failure is silent: no export file is written
// and the run goes on.
void writeExportFile(FileSystem& files, const NetworkResults& results,
                     const std::string& dataFileName);

}  // namespace netcalc

#endif  // CALC_REPORT_EXPORT_FILE_H_
