// Graph analysis: grows the spanning tree from the node of source 1 by a breadth-first walk
// over the section positions, renumbers nodes and sections (tree section i ends at node i,
// chords follow the tree), refuses sections not connected to source 1 and misplaced
// consumers and sources, and turns the loads into first flows summed down the tree.
#ifndef CALC_ANALYSIS_GRAPH_ANALYSIS_H_
#define CALC_ANALYSIS_GRAPH_ANALYSIS_H_

#include "calc/model/network_model.h"
#include "calc/model/swap_store.h"

namespace netcalc {

// REQUIRES: the reader has filled the model and saved blocks 5 to 14.
// Saves blocks 15 and 16 before changing anything, then 5, 6, 7, 8, 9, 17 and 21.
void analyseGraph(NetworkModel& model, SwapStore& store);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_GRAPH_ANALYSIS_H_
