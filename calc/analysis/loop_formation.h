// Loop formation: one loop list per chord (the chord, then the tree sections of the two
// branches taken alternately, possibly shortened through a later chord), the chords'
// starting flow, the correction tolerance loadScale and the starting pipe sizes.
//
// Sign rule of a loop list, used by the initial flow distribution and the balancing:
// walking round the loop from its chord's start node to its end node, the entries at odd
// positions of the list (the chord first) are passed along their direction, those at even
// positions against it.
#ifndef CALC_ANALYSIS_LOOP_FORMATION_H_
#define CALC_ANALYSIS_LOOP_FORMATION_H_

#include <cstdint>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: graph analysis has run. Loads blocks 5, 6 and 12; saves 5 (givenPipe, raised to
// 1 where a new section has no size), 18 (chosenPipe, a copy of givenPipe), 19 (the loop
// lists, loopEntryCount entries) and 20 (the loop sizes). Sets every chord's flow to
// 1e-18 and loadScale = sqrt(5 x total load / total length).
// A network with more loops than loopSize holds (899) or longer lists than loopSections
// holds (5399 entries) ends the run with status 1 and "Слишком много колец в сети\n"
// before anything is saved.
// Returns 1 when initial sizing is wanted (minPressure not 0), else 0.
int16_t formLoops(NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_LOOP_FORMATION_H_
