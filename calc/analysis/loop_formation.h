// Loop formation: one loop list per chord (the chord, then the tree sections of the two
// branches taken alternately, possibly shortened through a later chord), the chords'
// starting flow, the correction tolerance loadScale and the starting pipe sizes.
#ifndef CALC_ANALYSIS_LOOP_FORMATION_H_
#define CALC_ANALYSIS_LOOP_FORMATION_H_

#include <cstdint>

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: graph analysis has run. Saves blocks 5, 18, 19 and 20.
// Returns 1 when initial sizing is wanted (minPressure not 0), else 0.
int16_t formLoops(NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_LOOP_FORMATION_H_
