/*
 * Queues finished files and renames them in the order added; the queue is emptied before the first
 * rename, so a second commitAll() has nothing left to do.
 */
#include "calc/host/pending_files.h"

#include <utility>

#include "calc/host/process.h"

namespace netcalc {

void PendingFiles::add(std::unique_ptr<ReplacementFile> file, Role role) {
  files_.push_back({std::move(file), role});
}

std::vector<PendingFiles::Failure> PendingFiles::commitAll() {
  std::vector<Failure> failed;
  std::vector<Waiting> waiting = std::move(files_);
  files_.clear();
  const InterruptsHeld held;
  for (Waiting& w : waiting) {
    if (const std::error_code error = w.file->commit()) {
      failed.push_back({w.role, w.file->name(), error});
      // Files still in waiting are destroyed uncommitted on return.
      if (w.role == Role::kReport) break;
    }
  }
  return failed;
}

}  // namespace netcalc
