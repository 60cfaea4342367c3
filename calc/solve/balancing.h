// Loop-correction balancing of the section flows and the node pressures that follow from
// them down the spanning tree.
#ifndef CALC_SOLVE_BALANCING_H_
#define CALC_SOLVE_BALANCING_H_

#include <cstdint>

#include "calc/model/network_model.h"

namespace netcalc {

// What balancing reads besides the model: the blocks the calling phase has loaded.
struct BalanceInputs {
  const PipeReals* innerDiameter;     // cm, sizes 1..P
  const SectionInts* chosenPipe;      // size number of every section
  const SourceInts* sourceNode;       // renumbered nodes of the sources
  const SourceReals* sourcePressure;  // held pressures of the sources
  const LoopEntries* loopSections;
  const LoopSizes* loopSize;
};

// Corrects the flows of the source paths and loops, sweep after sweep, until the largest
// correction of a sweep is at most loadScale.
void balanceFlows(NetworkModel& model, const BalanceInputs& inputs);

struct LowestPressure {
  float pressure;
  int16_t node;
};

// nodePressure[n] = nodePressure[start of n] - F(flow of tree section n), n = 2..nodeCount;
// returns the lowest pressure and its node (the first of equal ones).
LowestPressure computeNodePressures(const NetworkModel& model, const BalanceInputs& inputs,
                                    SectionReals& nodePressure);

}  // namespace netcalc

#endif  // CALC_SOLVE_BALANCING_H_
