// The results of a network beyond the model's capacities (netcalc --large), gathered from
// its records and the steady state of its final sizes into the one results structure that
// the report and the other writers read (gather.h).
#ifndef CALC_RESULTS_LARGE_RESULTS_H_
#define CALC_RESULTS_LARGE_RESULTS_H_

#include <vector>

#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/results/results.h"

namespace netcalc {

// REQUIRES: network is the one built from file.records, with its final sizes; flow (by
// section, from start to end) and pressure (held, by node) are its steady state. The results
// have the wide columns; the figures are left empty: the engine fills them. A value that the
// 32-bit results cannot hold ends the run as in gatherResults (refuseNonNumbers).
NetworkResults gatherLargeResults(const LargeNetworkFile& file, const PipeNetwork& network,
                                  const std::vector<double>& flow,
                                  const std::vector<double>& pressure);

}  // namespace netcalc

#endif  // CALC_RESULTS_LARGE_RESULTS_H_
