/*
 * Points are filed in buckets by hashed cell, and a look-up measures real distances within the
 * nearby buckets, so it finds only points added before it.
 */
#include "import/node_grid.h"

#include <cmath>
#include <limits>

namespace netimport {

// A zero tolerance gets unit cells because cell() divides by the size.
NodeGrid::NodeGrid(double tolerance)
    : tolerance_(tolerance), cellSize_(tolerance > 0 ? tolerance : 1) {}

int64_t NodeGrid::cell(double v) const { return static_cast<int64_t>(std::floor(v / cellSize_)); }

void NodeGrid::add(int index, XY p) { cells_[key(cell(p.x), cell(p.y))].push_back({index, p}); }

int NodeGrid::nearest(XY p) const {
  const int64_t cx = cell(p.x);
  const int64_t cy = cell(p.y);
  int best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (int64_t dx = -1; dx <= 1; ++dx) {
    for (int64_t dy = -1; dy <= 1; ++dy) {
      const auto it = cells_.find(key(cx + dx, cy + dy));
      if (it == cells_.end()) continue;
      for (const auto& [index, q] : it->second) {
        const double d = std::hypot(q.x - p.x, q.y - p.y);
        // Distant cells can share a key, so the distance decides, not the bucket; a distance equal
        // to the tolerance still matches.
        if (d > tolerance_) continue;
        // On a tie the lower index wins, whatever order the cells are visited in.
        if (d < bestDistance || (d == bestDistance && index < best)) {
          best = index;
          bestDistance = d;
        }
      }
    }
  }
  return best;
}

}  // namespace netimport
