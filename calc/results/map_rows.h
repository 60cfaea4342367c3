// The properties of the map layers' features, one table for the GeoJSON and the GeoPackage
// writers: a section's are those of its row in the JSON results (the pipe's three flattened,
// as a GIS table has no nested values), a node's its pressure and what it is.
#ifndef CALC_RESULTS_MAP_ROWS_H_
#define CALC_RESULTS_MAP_ROWS_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "calc/results/node_positions.h"
#include "calc/results/results.h"

namespace netcalc {

struct MapValue {
  enum class Type { kInteger, kReal, kBoolean };
  const char* name;
  Type type;
  double value;  // a real is the float of the results; a boolean 0 or 1
};

struct MapRow {
  std::vector<MapValue> values;
  std::vector<Point> line;         // a section: its two ends; a node: its one point
  std::vector<int32_t> lineNodes;  // the file node number of each point of line
};

// A row handed to a visitor: one object filled again for each row, valid during the call.
using MapRowVisitor = std::function<void(const MapRow&)>;

// Visits every section whose two ends have positions, in file order.
void forEachSectionRow(const NetworkResults& results, const NodePositions& positions,
                       const MapRowVisitor& visit);

// Visits every node that has a position, by file node number.
void forEachNodeRow(const NetworkResults& results, const NodePositions& positions,
                    const MapRowVisitor& visit);

}  // namespace netcalc

#endif  // CALC_RESULTS_MAP_ROWS_H_
