// The results of a network beyond the model's capacities (netcalc --large), gathered from
// its records and the precise solver's steady state into the one results structure that
// the report and the other writers read.
#ifndef CALC_RESULTS_LARGE_RESULTS_H_
#define CALC_RESULTS_LARGE_RESULTS_H_

#include "calc/network/network_file.h"
#include "calc/precise/large_calculation.h"
#include "calc/results/results.h"

namespace netcalc {

// REQUIRES: result is calculateLarge's for file. The figures hold the precise solver's
// counts; the phase times are the caller's. A value that the 32-bit results cannot hold
// ends the run as in gatherResults (refuseNonNumbers).
NetworkResults gatherLargeResults(const LargeNetworkFile& file, const LargeResult& result);

}  // namespace netcalc

#endif  // CALC_RESULTS_LARGE_RESULTS_H_
