// netin's command line: the options, which work without a terminal, and the data file that a
// run opens, read and checked before any screen.
#ifndef ENTRY_SCREENS_COMMAND_LINE_H_
#define ENTRY_SCREENS_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "entry/screen/file_store.h"
#include "entry/screens/network_entry.h"

namespace netin {

constexpr int kUsageStatus = 2;

struct NetinCommand {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string badArgument;  // kUsageError: the argument refused
  std::string file;         // the data file to open, as given (empty: a new network)
  bool recover = false;     // --recover: the file is a recovery file
};

// Parses the arguments after the program's name: -h/--help, -V/--version, --recover FILE,
// "--" (only the file after it), and at most one file. An unknown option or a second file
// is a usage error; --help wins over --version, both over a run.
NetinCommand parseNetinCommand(const std::vector<std::string>& args);

// The help (usage, the keys, the files), the version line, and the usage error's message.
std::string netinHelp();
std::string netinVersion();
std::string usageErrorText(const std::string& badArgument);

// The file's host path for a name as given: ".dat" added to a name without a point (in its
// last component), as netcalc does.
std::string dataFilePath(const std::string& given);

// Opens the data file at the host path into the entry: as netcalc reads it, or (a recovery
// file: recover, or a name ending in "netin-recover.dat") only for its layout. Returns an
// empty text, or the message (UTF-8, one line) why it is refused: missing, a folder, not
// readable, or a fault of the file naming its line. The file is never changed.
std::string openNetwork(FileStore& files, const std::string& path, bool recover,
                        NetworkEntry& entry);

// The whole program: returns its exit status.
int netinMain(const std::vector<std::string>& args);

}  // namespace netin

#endif  // ENTRY_SCREENS_COMMAND_LINE_H_
