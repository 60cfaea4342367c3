// The one gathering of a calculation's results, over a view of what the calculation left:
// the network model's blocks after the exact or precise engine (results.cc), or the network
// structure and the steady state of the --large engine (large_results.cc). The view gives
// held values in its own order; the gathering converts them to the user's unit, sorts, finds
// the lowest node, makes the metal table, refuses what cannot be written and judges.
#ifndef CALC_RESULTS_GATHER_H_
#define CALC_RESULTS_GATHER_H_

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/model/design_target.h"
#include "calc/results/metal_table.h"
#include "calc/results/results.h"

namespace netcalc {

// A section as the view gives it: SectionResult's fields, but the flow signed in the
// record's own orientation (from start to end) and the pressures held.
struct HeldSection {
  int32_t start = 0, end = 0;  // file node numbers
  int32_t length = 0;          // m
  float flow = 0;              // m3/h, positive from start to end
  float startHeld = 0, endHeld = 0;
  int32_t pipe = 0;
  int16_t flag = 0;
  int32_t givenPipe = 0;
};

// A supply point as the view gives it, its pressure held.
struct HeldSource {
  int32_t node = 0;  // file node number
  float held = 0;
  float flow = 0;  // m3/h delivered
  float flowLimit = 0;
};

// A View gives:
//   headerLine(i), i in 0..kHeaderLineCount - 1: CP866 bytes, up to a NUL, with its line end;
//   calcCode(), districtCountRead(), squared() (medium/high pressure), heldMinimum() (float),
//   gas() (NetworkResults::Gas), columns() (SectionColumns);
//   sectionCount() and section(k) (HeldSection) for k in 0..sectionCount() - 1, file order;
//   nodeCount(), nodeNumber(n) and nodeHeld(n) (double) for n in 0..nodeCount() - 1, in the
//   order in which the lowest node is looked for, which begins at lowestStart() and moves
//   only to a strictly lower node;
//   sources() (std::vector<HeldSource>, in the order of the file's supply point records);
//   totalFlow() (m3/h) and metalSections() (the sections as metal_table.h reads them).
// The figures are the engine's: the gathering leaves them empty.
template <typename View>
NetworkResults gatherOver(const View& v) {
  NetworkResults r;
  for (int i = 0; i < kHeaderLineCount; ++i) r.headerLines[i] = v.headerLine(i);
  r.calcCode = v.calcCode();
  r.districtCountRead = v.districtCountRead();
  r.mediumHigh = v.squared();
  r.columns = v.columns();
  const bool squared = r.mediumHigh;
  r.minPressure = userPressure(squared, v.heldMinimum());
  r.gas = v.gas();
  r.sections.resize(static_cast<std::size_t>(std::max<int32_t>(0, v.sectionCount())));
  for (std::size_t k = 0; k < r.sections.size(); ++k) {
    const HeldSection s = v.section(static_cast<int32_t>(k));
    SectionResult& row = r.sections[k];
    row.start = s.start;
    row.end = s.end;
    row.length = s.length;
    row.flow = std::fabs(s.flow);
    row.forward = !(s.flow < 0);
    row.startPressure = userPressure(squared, s.startHeld);
    row.endPressure = userPressure(squared, s.endHeld);
    row.pipe = s.pipe;
    row.outerDiameter = v.outer(s.pipe);
    row.wall = v.wall(s.pipe);
    row.flag = s.flag;
    row.givenPipe = s.givenPipe;
  }
  const int32_t nodes = v.nodeCount();
  r.nodes.reserve(static_cast<std::size_t>(std::max<int32_t>(0, nodes)));
  for (int32_t n = 0; n < nodes; ++n) {
    r.nodes.push_back({v.nodeNumber(n), userPressure(squared, static_cast<float>(v.nodeHeld(n)))});
  }
  std::sort(r.nodes.begin(), r.nodes.end(),
            [](const NodeResult& a, const NodeResult& c) { return a.node < c.node; });
  if (nodes >= 1) {
    int32_t lowest = v.lowestStart();
    for (int32_t n = 0; n < nodes; ++n) {
      if (v.nodeHeld(n) < v.nodeHeld(lowest)) lowest = n;
    }
    r.lowest.node = v.nodeNumber(lowest);
    r.lowest.pressure = userPressure(squared, static_cast<float>(v.nodeHeld(lowest)));
  }
  r.lowest.target = userPressure(
      squared, static_cast<float>(kTargetShare * static_cast<double>(v.heldMinimum())));
  for (const HeldSource& s : v.sources()) {
    r.sources.push_back({s.node, userPressure(squared, s.held), s.flow, s.flowLimit});
  }
  r.totalFlow = v.totalFlow();
  r.metal = metalTable(v.metalSections());
  refuseNonNumbers(r);
  r.verdict = judgeResults(r);
  return r;
}

}  // namespace netcalc

#endif  // CALC_RESULTS_GATHER_H_
