// Initial sizing of a large network (netcalc --large), on the network structure of
// calc/network/, by the steps that size a network of the model: the size-free initial
// flows, then the least-metal choice of node potentials and the nearest size of the
// assortment for every section.
#ifndef CALC_PRECISE_LARGE_SIZING_H_
#define CALC_PRECISE_LARGE_SIZING_H_

#include <cstdint>
#include <vector>

#include "calc/network/network_file.h"
#include "calc/network/pipe_network.h"

namespace netcalc {

// A numbering of the nodes and sections as the sizing steps expect it: a spanning tree
// grown breadth first from supply point 1, whose node of number 0 is supply point 1's;
// every other node of number k hangs on its parent (a smaller number) by the tree section
// of rank k; the chords follow with the ranks nodeCount.. in file order. So every section at
// the node of number k has a rank of at least k.
struct TreeOrder {
  std::vector<int32_t> node;         // node index by number
  std::vector<int32_t> number;       // number by node index
  std::vector<int32_t> treeSection;  // by number: the section to its parent (-1 for number 0)
  std::vector<int32_t> rank;         // by section
  NodeIncidence sections;            // every node's sections in increasing rank
};

// REQUIRES: every node connected to supply point 1 (buildPipeNetwork found no fault).
TreeOrder treeOrder(const PipeNetwork& network);

// Largest node imbalance (share of the total flow) at which the size-free flows stop.
constexpr double kSpreadStopShare = 1e-6;

// What the size-free flows took: rounds of the limit loop and Newton steps over them.
struct SpreadStats {
  int rounds = 0;
  int newtonSteps = 0;
};

// The size-free initial flows: around every loop, and along the tree path from supply
// point 1 to every secondary supply point, the signed sum of L x |q|^(1/8) vanishes, except
// that the tree section at a secondary supply point's node (the last of that path) carries
// no more than 0.9 x its flow limit (sourceFlowLimit by source) back towards supply point 1;
// where that binds, the path's sum is left as it comes. Solved globally, by Newton iteration
// on node potentials u, in which a section of length L carries q = sign(du) (|du| / L)^8
// and every supply point stands at u = 0, a bound one at the potential that holds its
// section at the limit (that potential one more unknown of the same Newton step, whose
// section then carries the limit itself). Rounds of a limit loop bind the supply points
// whose sections carry more and free the bound ones that would stand above 0, each round
// going on from where the last left the potentials. Stops when every node's imbalance and
// every bound section's excess are below kSpreadStopShare of the total flow and the bound
// supply points are those whose limits bind. Flows by section, positive from start to end;
// `stats`, when given, receives the rounds and steps. A network whose flows do not settle
// (non-finite values, or more rounds or steps than the bounds allow) ends the run
// ("Начальный подбор диаметров не сходится\n", status 1).
std::vector<double> spreadInitialFlows(const PipeNetwork& network, const TreeOrder& order,
                                       const std::vector<float>& sourceFlowLimit,
                                       SpreadStats* stats = nullptr);

// The least-metal initial sizes for the flows: potentials along the tree, scaled between
// 0.98 x the minimum and supply point 1's pressure, nodes without a higher or a lower
// neighbour pinned, least-metal Newton sweeps over the interior nodes from the last number
// down, then the nearest size of every section by its base code. Size numbers by section.
std::vector<int32_t> chooseLargeInitialSizes(const PipeNetwork& network, const TreeOrder& order,
                                             const LargeNetworkFile& file,
                                             const std::vector<double>& flow);

}  // namespace netcalc

#endif  // CALC_PRECISE_LARGE_SIZING_H_
