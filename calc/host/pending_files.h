// The finished result files of one network, put in place together at the normal end of its
// calculation: an interruption before then leaves every file of the previous run as it was,
// and one after leaves every file of this run.
#ifndef CALC_HOST_PENDING_FILES_H_
#define CALC_HOST_PENDING_FILES_H_

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "calc/host/files.h"

namespace netcalc {

class PendingFiles {
 public:
  // What a file is to the run, for the message when its rename fails.
  enum class Role { kReport, kExport, kResult };
  struct Failure {
    Role role = Role::kResult;
    std::string name;
    std::error_code error;
  };

  // REQUIRES: file->finish() succeeded. The file waits under its temporary name.
  void add(std::unique_ptr<ReplacementFile> file, Role role);
  bool empty() const { return files_.empty(); }

  // Gives every waiting file its final name, in the order they were added, with interrupts
  // held off (InterruptsHeld), so that an interrupt finds all of them in place or none. A
  // report that cannot take its name stops the renames there: the files after it are
  // removed, and it is the last failure returned. Returns the files whose rename failed
  // (their temporary files removed, their old files as they were).
  std::vector<Failure> commitAll();

  // Files still waiting (the calculation ended with a fault) are removed; the files under
  // their final names stay as they were.
  ~PendingFiles() = default;

 private:
  struct Waiting {
    std::unique_ptr<ReplacementFile> file;
    Role role;
  };
  std::vector<Waiting> files_;
};

}  // namespace netcalc

#endif  // CALC_HOST_PENDING_FILES_H_
