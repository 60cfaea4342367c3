// The path of tree sections from a secondary source's node back to node 1, which both the
// initial flow distribution and the balancing correct as one chain.
#ifndef CALC_MODEL_SOURCE_PATH_H_
#define CALC_MODEL_SOURCE_PATH_H_

#include <cstdint>

#include "calc/model/network_model.h"

namespace netcalc {

// Writes into path[0..] the tree sections from node `node` up to node 1: first the section
// that ends at the node, last the one that starts at node 1. Returns their number.
// REQUIRES: graph analysis has run; path holds kSectionCapacity entries.
inline int sourcePath(const NetworkModel& model, int16_t node, int16_t* path) {
  int count = 0;
  for (int16_t n = node; n > 1; n = model.sectionStart[n]) path[count++] = n;
  return count;
}

}  // namespace netcalc

#endif  // CALC_MODEL_SOURCE_PATH_H_
