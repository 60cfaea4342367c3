// The export copy of a data file after a design: the same file with every section record
// carrying its calculated size and a fixing flag, in out.dat/ below the current directory.
#ifndef CALC_REPORT_EXPORT_FILE_H_
#define CALC_REPORT_EXPORT_FILE_H_

#include <string>
#include <system_error>

#include "calc/host/files.h"
#include "calc/host/pending_files.h"
#include "calc/network/network_file.h"
#include "calc/results/results.h"

namespace netcalc {

// "out.dat/" and the base name of the data file (what follows its last "/" or "\"); the
// export goes below the current directory, whatever directory the data file is in.
std::string exportPath(const std::string& dataFileName);

// What became of the export copy.
struct ExportResult {
  enum class Status {
    kWritten,
    kNoFolder,    // there is no out.dat below the current directory
    kIsDataFile,  // the export path names the data file itself, which is kept
    kFailed,      // the copy could not be created or written whole
  };
  Status status = Status::kWritten;
  std::string path;       // the export path
  std::error_code error;  // for kFailed: the system's reason
  // kFailed while the copy was written (a full disk): the run must not end as a success.
  bool writeFailed = false;
};

// REQUIRES: file is what the reader accepted of the data file; results.sections holds its
// records in file order with their chosen sizes. Copies the seven header lines and the whole
// parameter record as the text holds them (however many lines the record spans, with the
// rest of its last line when that holds nothing but blanks), rewrites every section record
// on a line of its own with its chosen size and a fixing flag, and copies the rest of the
// text from the end of the last section record on. The data file is not read again.
// The copy is written under a temporary name and takes the export path only when complete,
// so that a failure leaves an older copy as it was; with pending given, the finished copy
// waits there to take its name with the run's other files. The out.dat directory is never
// created. Failures come back in the result; the run goes on.
ExportResult writeExportFile(FileSystem& files, const NetworkFile& file,
                             const NetworkResults& results, const std::string& dataFileName,
                             PendingFiles* pending = nullptr);

// The console line that says why no export copy was written; empty for a written one.
std::string exportConsoleLine(const ExportResult& result);

}  // namespace netcalc

#endif  // CALC_REPORT_EXPORT_FILE_H_
