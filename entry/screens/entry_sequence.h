// The run of netin: one fixed sequence of screens that fills one NetworkEntry. The only way
// back is the restart offered right after the first screen.
#ifndef ENTRY_SCREENS_ENTRY_SEQUENCE_H_
#define ENTRY_SCREENS_ENTRY_SEQUENCE_H_

#include <string>

#include "entry/screen/file_store.h"
#include "entry/screen/screen.h"
#include "entry/screens/network_entry.h"

namespace netin {

// The row on which a refused count is reported while the form is offered again, until the
// first key of the form is taken.
constexpr int kFormMessageRow = kMessageRow;

// The first screen with its restart, then the counts taken from the form. Counts above the
// capacities (300 sections, 10 supply points, 300 consumers, 11 pipe sizes) are refused: the
// message of the first such count stands on row 25 while the form is offered again as it
// was when this screen began (empty for a new network). The form's editor starts at the
// given field. On return the screen is clear in normal colours.
void enterGeneralCharacteristics(Screen& screen, NetworkEntry& entry, int firstField = 1);

// The counts, the minimum pressure and the district load taken from form fields 7 to 12.
void takeCounts(NetworkEntry& entry);

// Where a run stands, for what an interruption saves.
enum class RunStage { kForm, kNetworkData, kGrid, kReview, kSaving, kSaved };

// One run of netin over an entry (fresh, or opened from a file) and the host's files.
struct EntryRun {
  NetworkEntry& entry;
  FileStore& files;
  std::string openedPath;  // the file the entry was opened from (host path), or empty
  RunStage stage = RunStage::kForm;
  std::string savedName;  // the data file written (CP866), once it is on the disk
};

// The name of a recovery file (what an interruption saves): "NAME.netin-recover.dat" beside
// an opened NAME.dat (or the opened recovery file itself), "netin-recover.dat" in the working
// folder for a new network.
std::string recoveryPathFor(const std::string& openedPath);
// Whether a host path names a recovery file (its name ends in "netin-recover.dat").
bool isRecoveryPath(const std::string& path);
// The data file name that a run opened on the path offers for saving (CP866): the opened
// name, for a recovery file the name it was saved for ("" for a new network's).
std::string offeredName(const std::string& openedPath);

// What an interruption at the run's stage saves: the entry with what the current screen has
// taken so far (the form's counts, the grid's texts turned into numbers, the default gas
// before its screen), as netin writes a data file. Empty when nothing was typed yet.
std::string recoveryBytes(const EntryRun& run);

// The whole run: the form, the variant, gas, supply-point, pipe and consumer screens, the
// section table with its review, the check before saving (a network that netcalc would
// refuse is not written: the fault stands on row 25 and the screen of the faulty value comes
// again, every value kept), and the saving of the data file. Returns the exit status: 0 once
// the file is written (an interruption after that says so in lastWords and still ends with
// 0); after an interruption before it, the entry goes to a recovery file (lastWords say
// where) and the status is 128 + the signal. A completed save removes the recovery file the
// run was opened on.
int runEntry(Screen& screen, EntryRun& run, std::string& lastWords);
// The same over a fresh entry and the host's files.
int runEntry(Screen& screen, NetworkEntry& entry, FileStore& files);

}  // namespace netin

#endif  // ENTRY_SCREENS_ENTRY_SEQUENCE_H_
