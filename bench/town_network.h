// Town networks for the precise solver's benchmark, beyond the network model's capacities:
// a street grid with holes (streets left out, the grid kept connected) and dead-end service
// branches, several supply points, path loads on every street, every size given (a check).
#ifndef BENCH_TOWN_NETWORK_H_
#define BENCH_TOWN_NETWORK_H_

#include <cstdint>

#include "calc/network/pipe_network.h"

namespace netcalc::bench {

// About `sections` sections (streets and branches), `sources` supply points.
NetworkRecords generateTown(int sections, int sources, uint32_t seed);

}  // namespace netcalc::bench

#endif  // BENCH_TOWN_NETWORK_H_
