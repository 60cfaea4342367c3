// The network model of the exact engine, projected from the network structure: the fixed
// 16-bit arrays and the swap-store blocks that the model's phases read, filled from what
// the reader accepted, so that the exact engine needs no reader of its own.
#ifndef CALC_NETWORK_MODEL_PROJECTION_H_
#define CALC_NETWORK_MODEL_PROJECTION_H_

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"
#include "calc/network/network_file.h"

namespace netcalc {

// REQUIRES: file read within the model's capacities (reader.h's kModelLimits), so that
// every count, node number and length fits the model's arrays and 16-bit fields.
// Rewrites the whole model (also the counts that later phases set): the counts and
// switches, the header lines, the gas, the two factors of the loss law, the resident
// section arrays (sections at 2..lastSection with their spread loads, the root
// pseudo-section 1 ending at the node of source 1) and the flow limits as read. Saves
// blocks 5 to 14 in that order, every entry beyond the counts 0.
void projectToModel(const NetworkFile& file, NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_NETWORK_MODEL_PROJECTION_H_
