// The layout of the nodes that a side file does not place, by the graph layout library the
// build has: Graphviz (node_layout_graphviz.cc), or none (node_layout_none.cc, the Windows
// build, for which Debian has no Graphviz).
#ifndef CALC_RESULTS_NODE_LAYOUT_H_
#define CALC_RESULTS_NODE_LAYOUT_H_

#include <optional>

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

// REQUIRES: given holds nodes of results only, and not all of them; unit > 0, the mean
// section length.
// Every node of results: those of given where they stand, the others laid out with the
// section lengths as edge lengths. Nothing when the layout cannot be made (or the build has
// no layout library); layoutNodes then puts the others on a circle.
std::optional<NodePositions> graphLayout(const NetworkResults& results, const NodePositions& given,
                                         double unit);

}  // namespace netcalc

#endif  // CALC_RESULTS_NODE_LAYOUT_H_
