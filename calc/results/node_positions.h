// Where the nodes of a network stand on its schematic: from a side file "node x y" as a GIS
// or CAD export gives it, and, for every node it does not place, from Graphviz: neato
// (stress majorization) with the section lengths as edge lengths, or sfdp for a network
// too large for stress majorization to settle within a second. Coordinates are in the side
// file's unit (metres, as a rule), y pointing up.
#ifndef CALC_RESULTS_NODE_POSITIONS_H_
#define CALC_RESULTS_NODE_POSITIONS_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "calc/results/results.h"

namespace netcalc {

struct Point {
  double x = 0;
  double y = 0;
};

using NodePositions = std::map<int, Point>;  // by file node number

// The side file of a data file: the same path with its extension replaced by ".xy"
// ("net.dat" -> "net.xy", "net" -> "net.xy").
std::string positionsFileFor(const std::string& dataFileName);

// The lines "node x y" of a side file (blank- or tab-separated, a point as decimal
// separator, CR LF or LF). Lines that do not read so (a heading, a comment) are skipped;
// a node given twice keeps its last position.
NodePositions parseNodePositions(std::string_view text);

// Positions of every node of results and of no other: those of sideFile as they stand, the
// others laid out by neato around them (Kamada-Kawai with the given ones pinned). Without
// side-file positions stress majorization alone decides (sfdp beyond 600 nodes), at the
// scale of the section lengths.
NodePositions layoutNodes(const NetworkResults& results, const NodePositions& sideFile);

}  // namespace netcalc

#endif  // CALC_RESULTS_NODE_POSITIONS_H_
