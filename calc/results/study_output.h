// The writers' parts for the studies after the calculation (--outages, --reserve): the
// JSON "outages" array and each node's "reserve_m3h", and the CSV table PREFIX.outages.csv.
// Nothing of them is written when the studies did not run.
#ifndef CALC_RESULTS_STUDY_OUTPUT_H_
#define CALC_RESULTS_STUDY_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "calc/results/results.h"

namespace netcalc {

class JsonWriter;

// [{section, settled, lowest: {node, pressure}, cut_off: {nodes: [...], load_m3h},
// below_target, worst_shortfall}], worst first; an outage that did not settle has settled
// false and neither lowest, below_target nor worst_shortfall.
// Written as the member "outages" of the object open in j.
void writeOutagesJson(JsonWriter& j, const NetworkResults& results);

// Whether node entry `entry` has a reserve to write (--reserve ran and it is no supply
// point), and that reserve.
bool hasReserve(const NetworkResults& results, std::size_t entry);

// rank,section,settled,lowest_node,lowest_pressure_U,cut_off_nodes,cut_off_load_m3h,
// below_target,worst_shortfall_U (U as in sectionsCsv): one row per outage, worst first; the
// fields after settled are empty for one that did not settle.
std::string outagesCsv(const NetworkResults& results);

}  // namespace netcalc

#endif  // CALC_RESULTS_STUDY_OUTPUT_H_
