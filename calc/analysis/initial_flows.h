// The size-free initial flow distribution: before any pipe size exists, the flows are shared
// between the branches of every loop and between source 1 and every secondary source so
// that the signed sum of L x |q|^(1/8) vanishes around each loop and along each source path.
#ifndef CALC_ANALYSIS_INITIAL_FLOWS_H_
#define CALC_ANALYSIS_INITIAL_FLOWS_H_

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: loop formation has run. Changes only sectionFlow; saves nothing.
void distributeInitialFlows(NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_INITIAL_FLOWS_H_
