// A data file of netcalc --large as its reader leaves it: the network records with what
// the results need beside them. The reader fills it; the --large engine and the results'
// gathering read it, neither of them knowing the reader.
#ifndef CALC_NETWORK_LARGE_NETWORK_FILE_H_
#define CALC_NETWORK_LARGE_NETWORK_FILE_H_

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/network/pipe_network.h"

namespace netcalc {

struct LargeNetworkFile {
  std::array<std::string, 7> headerLines;  // CP866 bytes, each with its line end if it fitted
  NetworkRecords records;                  // sectionPipe: the given size, raised to 1 where a
                                           // new section (flag 0, 4, 10) gives none
  std::vector<int32_t> givenPipe;          // as the file gives it, by section
  std::vector<int16_t> diameterFlag;       // by section
  std::vector<float> sourceFlowLimit;      // by source
  std::vector<float> pipeOuterDiameter;    // mm, by size number (entry 0 unused)
  std::vector<float> pipeWall;             // mm, by size number
  float minPressure = 0;                   // held (squared for medium/high pressure)
  int16_t networkKind = 0;
  int16_t calcVariant = 0;  // as read
  int32_t districtCount = 1;
  int32_t districtCountRead = 0;
};

}  // namespace netcalc

#endif  // CALC_NETWORK_LARGE_NETWORK_FILE_H_
