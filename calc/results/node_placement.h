// The nodes a side file leaves out, placed by a rule whose cost grows with the sections, not
// with the square of the nodes: for a large network with a partial side file, where a
// layout around pinned nodes (Kamada-Kawai) would need memory and time in n^2.
#ifndef CALC_RESULTS_NODE_PLACEMENT_H_
#define CALC_RESULTS_NODE_PLACEMENT_H_

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

// REQUIRES: given holds nodes of results only, at least one.
// Every node of results: those of given where they stand; each other node reached from
// them along the sections is first put one section length (at the side file's scale, the
// median ratio of its distances to the lengths of sections it places both ends of) from
// the node it was reached from, its branches fanned out away from where that node was
// reached; then every such node with two or more sections is moved, sweep after sweep, to
// the mean of its neighbours, so that a run between given nodes spreads evenly between
// them and a dead-end branch stays stretched out. A node no section reaches from a given
// one (in a network that is not connected) stands on the first given node. Time and
// memory in proportion to nodes plus sections; every position is finite.
NodePositions placeFromNeighbours(const NetworkResults& results, const NodePositions& given);

}  // namespace netcalc

#endif  // CALC_RESULTS_NODE_PLACEMENT_H_
