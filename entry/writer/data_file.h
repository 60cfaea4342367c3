// The network data file that netin writes: the entered network laid out as the seven header
// lines and the records that netcalc reads, every number by writeNumber (the screen's own
// number text), CP866, CR LF.
#ifndef ENTRY_WRITER_DATA_FILE_H_
#define ENTRY_WRITER_DATA_FILE_H_

#include <string>

#include "entry/screens/network_entry.h"

namespace netin {

// The whole file: header lines 1 to 4 from form fields 1 to 4, line 5 the network kind text,
// line 6 the district count as a number (or the
// line an opened file held there), line 7 the date (field 5); the parameter record
// (the bare variant as calculation code); one line per section (start, end, load value,
// length, pipe-size number, diameter flag), per supply point (node, pressure, flow limit),
// per consumer (node, flow; only when the variant is not 3 and the consumer count not 0);
// for variants 1 and 2 one district record holding the district load; one line per pipe
// size (outer diameter, wall). Counts are written as typed; the records number the whole
// passes of each count, never more than the entry's tables hold.
std::string dataFileBytes(const NetworkEntry& entry);

}  // namespace netin

#endif  // ENTRY_WRITER_DATA_FILE_H_
