// A design by the precise engine (large_calculation.h) of a network that the network model
// holds (netcalc --precise): the engine works on the network of the model's records, in
// their numbering and with their spanning tree, exactly as netcalc --large works on the
// same data file; the sizes, flows and pressures it ends with go back into the model.
#ifndef CALC_PRECISE_MODEL_DESIGN_H_
#define CALC_PRECISE_MODEL_DESIGN_H_

#include "calc/host/console.h"
#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/model_network.h"
#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"
#include "calc/precise/large_calculation.h"
#include "calc/precise/steady_state.h"

namespace netcalc {

struct ModelDesignFigures {
  int passes = 0;
  bool meetsTarget = true;
  int solves = 0;
  long newtonSteps = 0;
  SteadyStateStats last;  // of the final solve
  DesignSeconds seconds;
};

// What the precise engine reads of a data file, taken from the model and its records in
// file order: the records with every new size of 0 raised to 1 (the given sizes as the file
// gives them beside), the diameter flags, the supply points' flow limits as read, the
// assortment and the minimum. REQUIRES: graph analysis has run on the model of records
// (recordsAfterReading, right after reading); link links the two. Loads blocks 6, 10, 11.
LargeNetworkFile designFileOfModel(const NetworkRecords& records, const NetworkModel& model,
                                   SwapStore& store, const ModelLink& link);

// REQUIRES: as designFileOfModel, model.minPressure != 0. Designs by designNetwork, from
// the size-free initial flows as --large does, and stores its sizes (block 18), flows
// (sectionFlow) and node pressures (block 21, supply point 1's as it stands); console and
// faults as designNetwork's. Loads blocks 17 and 18.
ModelDesignFigures designModel(const NetworkRecords& records, NetworkModel& model, SwapStore& store,
                               Console& console);

}  // namespace netcalc

#endif  // CALC_PRECISE_MODEL_DESIGN_H_
