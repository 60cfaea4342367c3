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
#include <system_error>

#include "calc/host/files.h"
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
// a node given twice keeps its last position. A line that reads so but whose coordinate
// is no finite double ("nan", "inf", 1e400) places a node where it cannot be drawn: it is
// refused, with its number (from 1) in badLine and that coordinate in badField.
struct PositionsText {
  NodePositions positions;  // complete only when badLine is 0
  int badLine = 0;
  std::string badField;
};
PositionsText parseNodePositions(std::string_view text);

// The side file beside a data file, as the schematic reads it.
struct SideFile {
  enum class Status {
    kNone,         // there is none: every node is laid out
    kRead,         // positions holds what it gives
    kNotRegular,   // a named pipe, a device or a folder: not read
    kTooLarge,     // beyond sideFileLimit: not read
    kCannotRead,   // it is there but cannot be read (error)
    kBadPosition,  // a line places a node where it cannot be drawn (line, field)
  };
  Status status = Status::kNone;
  std::string path;
  NodePositions positions;
  std::error_code error;  // the system's reason, for kNotRegular and kCannotRead
  int line = 0;           // kBadPosition
  std::string field;      // kBadPosition
  std::string crs;        // kRead: the coordinate system it names (positionsCrs), or empty
  // Whether the schematic is refused for it.
  bool refused() const { return status != Status::kNone && status != Status::kRead; }
};

// The coordinate system a side file names: what follows "crs " on its first such line
// (blanks around it dropped), e.g. "EPSG:32637" or a WKT text; empty when it names none.
std::string positionsCrs(std::string_view sideFileText);

// The most bytes a side file of a network of nodeCount nodes may hold: 64 per node (a
// line "node x y" with coordinates to the millimetre and room for comments) and 1 MB.
std::size_t sideFileLimit(std::size_t nodeCount);

// Reads positionsFileFor(dataFileName), a regular file only, without blocking and within
// sideFileLimit(nodeCount).
SideFile readSideFile(FileSystem& files, const std::string& dataFileName, std::size_t nodeCount);

// Kamada-Kawai, which lays out the nodes around those a side file gives, needs n^2 memory
// and time beyond n^2 (1799 nodes: 6 s and 190 MB; 6261 nodes: 62 s and 2.2 GB): beyond
// this many nodes the others are placed from their neighbours (placeFromNeighbours).
constexpr std::size_t kMostNodesForPinnedLayout = 1200;
// sfdp lays out 62000 nodes (10^5 sections) in some 25 s and 230 MB; beyond this many
// nodes without a side file, placeFromNeighbours places them all from the first node.
constexpr std::size_t kMostNodesForGraphLayout = 100000;

// Positions of every node of results and of no other, all finite: those of sideFile as
// they stand, the others laid out by neato around them (Kamada-Kawai with the given ones
// pinned) or, beyond kMostNodesForPinnedLayout or when that layout fails, placed from
// their neighbours. Without
// side-file positions stress majorization alone decides (sfdp beyond 600 nodes), at the
// scale of the section lengths. A layout of many nodes shows a progress line on the
// sweep watch (sweep_guard.h), wiped when it ends.
NodePositions layoutNodes(const NetworkResults& results, const NodePositions& sideFile);

}  // namespace netcalc

#endif  // CALC_RESULTS_NODE_POSITIONS_H_
