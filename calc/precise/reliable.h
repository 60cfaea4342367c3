// The reliable design (netcalc --reliable): after a precise design, further enlargements
// until the sizes also hold every emergency regime of a set, that is every node still
// connected to a supply point at the target with any one section of the set out of service.
// The worst regime that fails (outages.h's ranking) drives the enlargements by the rule of
// the precise design: the section whose next size raises that regime's lowest pressure most
// per tonne of added steel, the rise from the linearisation of the regime's steady state
// (SteadyStateSolver::lossSensitivity), weighted as the refinement's walk weights it. Once
// that regime holds, every regime of the set is solved again; the design ends when all hold,
// or when no enlargement raises the failing regime's lowest pressure by more than the solve
// resolves.
#ifndef CALC_PRECISE_RELIABLE_H_
#define CALC_PRECISE_RELIABLE_H_

#include <cstdint>
#include <vector>

#include "calc/network/pipe_network.h"

namespace netcalc {

// What may be enlarged, by network section: 0 for a section that may not (a fixed size),
// else the walk's weight of enlarging it (1; 0.43 for an existing pipe still at its size),
// and the sizes' steel per metre (by size number, up to a constant factor).
struct GrowthRules {
  std::vector<float> weight;          // by section
  std::vector<int32_t> existingSize;  // by section: the weight drops to 1 above it (0: none)
  std::vector<double> steelPerMetre;  // by size number
  int32_t largestSize = 0;
};

struct ReliableDesign {
  bool holds = true;  // every regime of the set holds
  int enlargements = 0;
  std::vector<int32_t> failing;  // network sections whose regimes still fail, increasing
};

// REQUIRES: sections (network sections, increasing) as chooseOutages gives them; the
// network's sizes those of the design. Enlarges network.sectionPipe in place.
ReliableDesign designReliably(PipeNetwork& network, const GrowthRules& rules,
                              const std::vector<int32_t>& sections, double heldTarget, int threads);

}  // namespace netcalc

#endif  // CALC_PRECISE_RELIABLE_H_
