// The network data file read back into netin's entry: what opening a saved network needs, and
// the check that a network about to be saved is one that netcalc's reader accepts. The checks
// are those of netcalc's reader (record by record, the first fault ends the reading) and the
// capacities of netin's screens; netin shares no code with netcalc, so they are repeated here.
#ifndef ENTRY_WRITER_DATA_FILE_READER_H_
#define ENTRY_WRITER_DATA_FILE_READER_H_

#include <string>
#include <string_view>

#include "entry/screens/network_entry.h"

namespace netin {

enum class ReadCheck {
  kAsNetcalc,   // every check of netcalc's reader and the capacities of netin's screens
  kLayoutOnly,  // a recovery file: only the layout (every number a number) and the capacities
};

// Where a file fails; the screen that holds the faulty value follows from it.
enum class FaultPlace {
  kNone,
  kParameters,     // the parameter record (also a count beyond netin's capacities)
  kVariant,        // a calculation code outside the table, or one netin does not enter
  kSectionCount,   // no sections at all
  kSection,        // section record `item` (also a repetition of an earlier section)
  kSource,         // supply point `item`
  kConsumer,       // consumer `item`
  kConsumerCount,  // variant 3: the count differs from the sections' consumers
  kDistrict,       // the district load
  kPipe,           // pipe size `item`
};

struct ReadFault {
  FaultPlace place = FaultPlace::kNone;
  int line = 0;        // the line of the file that holds the fault, from 1
  int item = 0;        // the number of the record in its group, from 1
  std::string reason;  // UTF-8, in Russian, without the file's name or line
  bool failed() const { return place != FaultPlace::kNone; }
};

// Reads the bytes of a data file (CP866 or UTF-8, CR LF or LF; nothing after a Ctrl+Z) into a
// fresh entry, as the screens show a saved network: header lines 1 to 4 and 7 become form
// fields 1 to 5, line 5 the network kind (field 6 " N" for "н/д", else " V") kept as its
// text, line 6 kept as its text; the counts, the minimum pressure and the district load
// become fields 7 to 12 as netin shows numbers; every section its grid texts and numbers.
// entry.keepValues is set. Returns the first fault (entry then half filled), or no fault.
ReadFault readDataFile(std::string_view raw, NetworkEntry& entry, ReadCheck check);

// The check before saving: the variant one of the table's, then the bytes that netin would
// write for the entry read as netcalc reads them (the fault's line is a line of those bytes).
// On top of the reader's checks every supply point and consumer must stand on a node that
// some section joins (netcalc's graph analysis refuses any other).
ReadFault checkBeforeSaving(const NetworkEntry& entry);

}  // namespace netin

#endif  // ENTRY_WRITER_DATA_FILE_READER_H_
