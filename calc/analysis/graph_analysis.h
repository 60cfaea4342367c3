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
// Loads blocks 5, 6, 7, 8, 9, 13 and 14; saves 15 (sectionStart) and 16 (sectionEnd) as
// read before changing anything; at the end saves 5, 6, 7, 8, 9, 17 and 21 in that order
// and then sets calcVariant to 3 for a medium/high-pressure network (networkKind 1).
// On exit tree section i (2..nodeCount) runs from its parent, a smaller node, to node i;
// sections nodeCount + 1..lastSection are the chords; sectionFlow holds the first flows
// and sectionFlow[1] the total load.
// Failures end the run with status 1 (FatalError) and save nothing more: a section not
// connected to source 1 ("Несвязный граф: точка %d\n"), a consumer not at nodes 2 on
// ("Не найден потребитель %d\n"), a secondary source not at nodes 4 on
// ("Не найден источник %d\n"); each names the data-file node number.
void analyseGraph(NetworkModel& model, SwapStore& store);

// Exchanges entries i and j of the six per-section arrays: sectionStart, sectionEnd,
// sectionFlow and sectionLength of the model, and the phase's working copies of givenPipe
// and diameterFlag, so that a section's values always travel together. i = j is allowed.
void swapSections(NetworkModel& model, SectionInts& givenPipe, SectionInts& diameterFlag, int i,
                  int j);

}  // namespace netcalc

#endif  // CALC_ANALYSIS_GRAPH_ANALYSIS_H_
