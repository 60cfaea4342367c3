// The network data file that netin writes: the entered network laid out as the seven header
// lines and the records that netcalc reads, every number by writeNumber (the screen's own
// number text), CP866, CR LF.
#ifndef ENTRY_WRITER_DATA_FILE_H_
#define ENTRY_WRITER_DATA_FILE_H_

#include <optional>
#include <string>
#include <vector>

#include "entry/screens/network_entry.h"

namespace netin {

// The values of one data file, record by record, with tables as long as they need to be: the
// entry's tables cut to netin's capacities, or a network that another program (netimport)
// put together, which may be far larger. Every number is the 32-bit real netin holds.
struct DataFileRecords {
  // Header lines 1 to 4 and 7 (CP866, without line end); line 5 the network kind text; line
  // 6 is the district count written as a number, or the line an opened file held there.
  std::string customer, representative, objectCode, objectName, date;
  std::string networkKindText;
  float districtCount = 1;
  std::optional<std::string> districtLineText;

  float sectionCount = 0, calcVariant = 0, gasDensity = 0, gasViscosity = 0, localLossFactor = 0,
        minPressure = 0, sourceCount = 0, consumerCount = 0, pipeSizeCount = 0;
  float districtLoad = 0;  // m3/h; written for variants 1 and 2 only

  struct Section {
    float start = 0, end = 0, loadValue = 0, length = 0, givenPipe = 0, diameterFlag = 0;
  };
  struct Source {
    float node = 0, pressure = 0, flowLimit = 0;
  };
  struct Consumer {
    float node = 0, flow = 0;
  };
  struct Pipe {
    float outerDiameter = 0, wall = 0;
  };
  std::vector<Section> sections;
  std::vector<Source> sources;
  std::vector<Consumer> consumers;  // written only when the variant is not 3 and the count not 0
  std::vector<Pipe> pipes;
};

// The records of an entry: counts as typed, tables cut to the whole passes of each count and
// never beyond the entry's capacities.
DataFileRecords entryRecords(const NetworkEntry& entry);

// The whole file: header lines 1 to 4, line 5 the network kind text, line 6 the district
// count as a number (or the line an opened file held there), line 7 the date; the parameter record
// (the calculation code as given); one line per section (start, end, load value, length, pipe-size
// number, diameter flag), per supply point (node, pressure, flow limit), per consumer (node, flow;
// only when the variant is not 3 and the consumer count not 0); for variants 1 and 2 one district
// record holding the district load; one line per pipe size (outer diameter, wall). Every record of
// the tables is written, whatever the counts say.
std::string dataFileBytes(const DataFileRecords& records);

// dataFileBytes(entryRecords(entry)).
std::string dataFileBytes(const NetworkEntry& entry);

}  // namespace netin

#endif  // ENTRY_WRITER_DATA_FILE_H_
