// What the studies after the calculation found (--outages, --reserve), in file numbers and
// the user's unit, for the console and the writers.
#ifndef CALC_RESULTS_STUDY_RESULTS_H_
#define CALC_RESULTS_STUDY_RESULTS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace netcalc {

// One emergency regime: a section out of service.
struct OutageRow {
  int32_t section = 0;     // file position 1..N
  bool settled = true;     // false: its steady state did not settle (nothing else is known)
  int32_t lowestNode = 0;  // file number of the lowest node still supplied
  float lowestPressure = 0;
  std::vector<int32_t> cutOff;  // file numbers of the nodes no supply point reaches, increasing
  float cutOffLoad = 0;         // m3/h
  int32_t belowTarget = 0;      // supplied nodes below the target
  float worstShortfall = 0;     // target less the lowest pressure, 0 when it is reached
};

struct StudyResults {
  bool outages = false;         // --outages ran
  std::string outageSet;        // as asked: "loops", "all", "top=N", "@FILE"
  std::vector<OutageRow> rows;  // worst first
  // The pressures of the first rows (at most kPagedOutages and kPagedPressures in all, at
  // least one row), by entry of results.nodes; NaN
  // for a node cut off. The page colours the picture by them.
  std::vector<std::vector<float>> rowPressures;
  // --reserve: by entry of results.nodes, m3/h; NaN for a supply point. Empty when not asked.
  std::vector<float> reserve;
};

// Most outages whose pressures the page carries, and most pressures in all (a town of 10^5
// nodes gets those of five), so that the page stays a few megabytes.
constexpr std::size_t kPagedOutages = 50;
constexpr std::size_t kPagedPressures = 500000;

}  // namespace netcalc

#endif  // CALC_RESULTS_STUDY_RESULTS_H_
