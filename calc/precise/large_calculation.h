// The calculation of a network beyond the network model's capacities (netcalc --large), on
// the network structure of calc/network/ and the precise solver alone: a check solves the
// steady state of the given sizes; a design takes the steps of the model's design on a
// spanning tree of its own: the size-free initial flows and the least-metal initial sizes
// (large_sizing.h), then the refinement's passes (the upstream walk, one enlargement, the
// reduction step) with every balancing a warm-started steady-state solve, until the lowest
// pressure reaches 0.98 of the minimum.
#ifndef CALC_PRECISE_LARGE_CALCULATION_H_
#define CALC_PRECISE_LARGE_CALCULATION_H_

#include <cstdint>
#include <vector>

#include "calc/host/console.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/steady_state.h"

namespace netcalc {

struct LargeResult {
  PipeNetwork network;   // its sectionPipe holds the final sizes
  SteadyState state;     // flows and held pressures of the final sizes
  int passes = 0;        // refinement passes of a design
  long newtonSteps = 0;  // over every solve
  int solves = 0;
  bool meetsTarget = true;  // false: a design that ends below 0.98 of the minimum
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

}  // namespace netcalc

#endif  // CALC_PRECISE_LARGE_CALCULATION_H_
