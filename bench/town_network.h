// Town networks for the precise solver's benchmark, beyond the network model's capacities:
// a street grid with holes (streets left out, the grid kept connected) and dead-end service
// branches, several supply points, path loads on every street, every size given (a check).
#ifndef BENCH_TOWN_NETWORK_H_
#define BENCH_TOWN_NETWORK_H_

#include <cstdint>
#include <string>

#include "calc/network/pipe_network.h"

namespace netcalc::bench {

// About `sections` sections (streets and branches), `sources` supply points.
NetworkRecords generateTown(int sections, int sources, uint32_t seed);

// The town as a data file (DOS text, low pressure, code 0). A check keeps every size given
// (flag 2, existing) with minimum pressure 0; a design gives no size (flag 0) and asks for
// 150 kgf/m2. Needs netcalc --large beyond 1798 sections.
std::string townDataFile(const NetworkRecords& town, bool design);

// town1000, town10000, town100000, town1000000: four supply points; the others give an
// empty text.
std::string generateNamedTown(const std::string& name, bool design);

}  // namespace netcalc::bench

#endif  // BENCH_TOWN_NETWORK_H_
