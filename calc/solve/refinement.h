// Diameter refinement: balances the flows and, pass by pass, enlarges one section at a time
// along a walk from the lowest node towards rising pressure until the lowest node pressure
// reaches 0.98 of the minimum, stepping back sections whose flow has fallen away.
#ifndef CALC_SOLVE_REFINEMENT_H_
#define CALC_SOLVE_REFINEMENT_H_

#include "calc/host/console.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: loop formation (and initial sizing, when wanted) has run.
// Shows "Увязка потоков ...\n\r", a pass line per pass and "\n\r" at the end;
// saves blocks 5, 18 and 21.
void refineDiameters(NetworkModel& model, SwapStore& store, Console& console);

}  // namespace netcalc

#endif  // CALC_SOLVE_REFINEMENT_H_
