// The calculation of a network beyond the network model's capacities (netcalc --large), on
// the network structure of calc/network/ and the precise solver alone: a check solves the
// steady state of the given sizes; a design chooses initial sizes from a size-free flow
// solution and a linear pressure budget, then enlarges one section per pass along the
// upstream walk of the refinement until the lowest pressure reaches 0.98 of the minimum.
#ifndef CALC_PRECISE_LARGE_CALCULATION_H_
#define CALC_PRECISE_LARGE_CALCULATION_H_

#include <cstdint>
#include <vector>

#include "calc/host/console.h"
#include "calc/input/large_reader.h"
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

// REQUIRES: file as readLargeNetworkText leaves it. Shows the progress lines of the
// calculation ("Анализ графа сети ...", for a design "Начальный подбор диаметров ...",
// "Увязка потоков ...", the pass lines, "\n\r"). Faults end the run (FatalError, status
// 1): a section not connected to supply point 1 ("Несвязный граф: точка %d\n"), a consumer
// or supply point at a node that no section names ("Не найден потребитель %d\n", "Не
// найден источник %d\n"), a solve that does not settle (steady_state.h), a refinement that
// cannot reach its end ("Уточнение диаметров не сходится\n").
LargeResult calculateLarge(const LargeNetworkFile& file, Console& console);

}  // namespace netcalc

#endif  // CALC_PRECISE_LARGE_CALCULATION_H_
