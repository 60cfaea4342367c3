// The calculation of a network beyond the network model's capacities (netcalc --large), on
// the network structure of calc/network/ and the precise solver alone: a check solves the
// steady state of the given sizes; a design is the precise engine's (designNetwork), which
// --precise also takes for a network of the model (calc/precise/model_design.h).
#ifndef CALC_PRECISE_LARGE_CALCULATION_H_
#define CALC_PRECISE_LARGE_CALCULATION_H_

#include <cstdint>
#include <vector>

#include "calc/host/console.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"

namespace netcalc {

// Where a design's time went, wall seconds by phase: the size-free initial flows, the initial
// sizes chosen from them, the enlargement passes (with their reduction steps), the trim, and
// the solves at the stated tolerance that judge the end (wherever they fall). 0 for a check.
struct DesignSeconds {
  double initialFlows = 0;
  double initialSizes = 0;
  double enlargement = 0;
  double trim = 0;
  double finalSolve = 0;
};

struct LargeResult {
  PipeNetwork network;   // its sectionPipe holds the final sizes
  SteadyState state;     // flows and held pressures of the final sizes
  int passes = 0;        // refinement passes of a design
  long newtonSteps = 0;  // over every solve
  int solves = 0;
  bool meetsTarget = true;  // false: a design that ends below 0.98 of the minimum
  DesignSeconds seconds;
};

// REQUIRES: file as the reader leaves it within kLargeLimits. Shows the progress lines of the
// calculation ("Анализ графа сети ...", for a design "Начальный подбор диаметров ...",
// "Увязка потоков ...", the pass lines, "\n\r"). A design that no enlargement can bring to
// its target ends as it stands, meetsTarget false. Faults end the run (FatalError, status
// 1): a section not connected to supply point 1 ("Несвязный граф: точка %d\n"), a consumer
// or supply point at a node that no section names ("Не найден потребитель %d\n", "Не
// найден источник %d\n"), a solve that does not settle (steady_state.h), a refinement that
// cycles (a section enlarged more than kEnlargementsPerSize x the size count times, a step
// back to an earlier state: "Уточнение диаметров не сходится\n"), initial flows or
// potentials that cannot settle ("Начальный подбор диаметров не сходится\n").
LargeResult calculateLarge(const LargeNetworkFile& file, Console& console);

// The precise engine's design of `network` (built from file.records without a fault), at
// any size: the size-free initial flows and the least-metal initial sizes
// (large_sizing.h); then pass by pass the enlargements that raise the pressures below the
// target most per tonne of added steel (design_rules.h's weights; beyond 5000 sections a
// batch of them, as many as their first-order rise says reach the target within a bound),
// each balanced by a warm-started steady-state solve and followed by the reduction step;
// once the target holds, the trim: sections stepped back by least loss of pressure per tonne
// of steel saved (beyond 5000 sections as many at once as their first-order drop allows),
// each step kept only when the warm solve after it still meets the target. REQUIRES:
// file.minPressure != 0. Shows "Увязка потоков ...", a pass line per pass (enlargement or trim) and
// "\n\r"; faults as calculateLarge's.
LargeResult designNetwork(const LargeNetworkFile& file, PipeNetwork network, Console& console);

}  // namespace netcalc

#endif  // CALC_PRECISE_LARGE_CALCULATION_H_
