// The least-metal initial diameter choice: node potentials between the supply pressure and
// the minimum that make the sum of length x diameter smallest, then for each section the
// nearest size of the assortment, keeping fixed and existing sizes where the flag asks.
#ifndef CALC_SOLVE_INITIAL_PIPES_H_
#define CALC_SOLVE_INITIAL_PIPES_H_

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: the initial flow distribution has run. Saves blocks 5, 18 and 21.
void chooseInitialPipes(NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_SOLVE_INITIAL_PIPES_H_
