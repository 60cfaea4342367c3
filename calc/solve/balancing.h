// Loop-correction balancing of the section flows (one Newton correction per loop or
// supply-point path, sweep after sweep) and the node pressures that follow from the flows
// down the spanning tree.
#ifndef CALC_SOLVE_BALANCING_H_
#define CALC_SOLVE_BALANCING_H_

#include <cstdint>

#include "calc/model/network_model.h"

namespace netcalc {

// What balancing reads besides the model: the blocks the calling phase has loaded.
struct BalanceInputs {
  const PipeReals& innerDiameter;     // cm, sizes 1..pipeSizeCount
  const SectionInts& chosenPipe;      // size number of every section, 1..pipeSizeCount
  const SourceInts& sourceNode;       // renumbered nodes of the sources
  const SourceReals& sourcePressure;  // held pressures of the sources
  const LoopEntries& loopSections;    // loopEntryCount entries, loop lists in chord order
  const LoopSizes& loopSize;
  float supplyPressure;  // nodePressure[1], the held pressure of source 1
};

// Most sweeps one balancing may take. A sound network settles in a few dozen; the slowest
// measured (a small grid fed by 30 supply points with flow limits) in about 21,700. A
// balancing whose flows come back to flows they had before is refused at once
// (sweep_guard.h).
constexpr long kBalancingSweepBound = 1000000;

// Corrects the flows of the source paths (sources 2..sourceCount) and of the loops (chord
// lastSection down to nodeCount + 1), sweep after sweep, until the largest correction of a
// sweep is at most loadScale. Sections on no path and no loop keep their flows.
// REQUIRES: graph analysis and loop formation have run; chosenPipe holds sizes 1..P.
// A correction that is not finite, flows that come back to flows they had before in this
// balancing, or kBalancingSweepBound sweeps without settling end the run with "Увязка
// потоков не сходится\n" (status 1). On long runs the sweep count and the largest
// correction are shown on the console.
// stats, when given, counts the balancing and its sweeps (for the benchmark figures).
struct BalanceStats {
  int balancings = 0;
  long sweeps = 0;
};
void balanceFlows(NetworkModel& model, const BalanceInputs& inputs, BalanceStats* stats = nullptr);

struct LowestPressure {
  float pressure;
  int16_t node;
};

// nodePressure[n] = nodePressure[start of n] - F(flow of tree section n), n = 2..nodeCount,
// with nodePressure[1] as given. Returns the lowest pressure and its node: node 1 unless a
// node is strictly lower, and the first of equal lowest ones. A pressure that is not finite
// ends the run with "Увязка потоков не сходится\n" (status 1).
LowestPressure computeNodePressures(const NetworkModel& model, const BalanceInputs& inputs,
                                    SectionReals& nodePressure);

}  // namespace netcalc

#endif  // CALC_SOLVE_BALANCING_H_
