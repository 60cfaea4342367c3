// A build without a graph layout library: the nodes that a side file does not place go on
// the circle of layoutNodes.
#include "calc/results/node_layout.h"

namespace netcalc {

std::optional<NodePositions> graphLayout(const NetworkResults&, const NodePositions&, double) {
  return std::nullopt;
}

}  // namespace netcalc
