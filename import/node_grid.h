// The spatial index of the snapping: points in square cells of the tolerance's size, so that
// the points within the tolerance of a position lie in the 3 x 3 cells around its own and a
// look-up costs a few comparisons instead of one per point.
#ifndef IMPORT_NODE_GRID_H_
#define IMPORT_NODE_GRID_H_

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "import/network_builder.h"

namespace netimport {

class NodeGrid {
 public:
  // tolerance: the largest distance of a match, in the points' units; 0 matches equal
  // positions only.
  explicit NodeGrid(double tolerance);

  // Adds point number index at p.
  void add(int index, XY p);
  // The index of the nearest point within the tolerance of p (the first added of equally
  // near ones), or -1.
  int nearest(XY p) const;

 private:
  static int64_t key(int64_t cx, int64_t cy) { return cx * 0x9E3779B1LL + cy; }
  int64_t cell(double v) const;

  double tolerance_;
  double cellSize_;
  std::unordered_map<int64_t, std::vector<std::pair<int, XY>>> cells_;
};

}  // namespace netimport

#endif  // IMPORT_NODE_GRID_H_
