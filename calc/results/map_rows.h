// The properties of the map layers' features, one table for the GeoJSON and the GeoPackage
// writers: a section's are those of its row in the JSON results (the pipe's three flattened,
// as a GIS table has no nested values), a node's its pressure and what it is.
#ifndef CALC_RESULTS_MAP_ROWS_H_
#define CALC_RESULTS_MAP_ROWS_H_

#include <cstdint>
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
  std::vector<Point> line;  // a section: its two ends; a node: its one point
};

// The sections whose two ends have positions, in file order.
std::vector<MapRow> sectionRows(const NetworkResults& results, const NodePositions& positions);

// The nodes that have positions, by file node number.
std::vector<MapRow> nodeRows(const NetworkResults& results, const NodePositions& positions);

}  // namespace netcalc

#endif  // CALC_RESULTS_MAP_ROWS_H_
