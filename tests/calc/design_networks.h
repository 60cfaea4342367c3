// Designs of small networks through the network model, as a run of netcalc takes them,
// and generated street grids, for the tests of the precise design engine.
#ifndef TESTS_CALC_DESIGN_NETWORKS_H_
#define TESTS_CALC_DESIGN_NETWORKS_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/analysis/graph_analysis.h"
#include "calc/analysis/initial_flows.h"
#include "calc/analysis/loop_formation.h"
#include "calc/input/reader.h"
#include "calc/network/model_network.h"
#include "calc/network/model_projection.h"
#include "calc/precise/model_design.h"
#include "calc/precise/model_steady_state.h"
#include "calc/solve/initial_pipes.h"
#include "calc/solve/refinement.h"
#include "tests/calc/fakes.h"

namespace netcalc::testing {

// A rows x cols street grid, node r x cols + c + 1, lengths 60 to 390 m, consumers of
// `load` m3/h at every third node; supply point 1 at node 1 (300 kgf/m2, or 3 kgf/cm2 with
// `medium`), a second one at the far corner with a flow limit of `limit` m3/h when `second`;
// minimum 200 kgf/m2 (1.5 kgf/cm2). Some streets are existing pipes of size 2 (flag 2) or
// fixed at size 1 (flag 1).
inline std::string grid(int rows, int cols, bool second, bool medium, int load, int limit = 1000) {
  std::string sections;
  int count = 0;
  auto street = [&](int a, int b) {
    const int flag = count % 7 == 3 ? kExisting : count % 11 == 5 ? kNewFixed : kNewSection;
    const int size = flag == kNewSection ? 0 : flag == kExisting ? 2 : 1;
    sections += std::to_string(a) + " " + std::to_string(b) + " 0 " +
                std::to_string(60 + (count * 137) % 331) + " " + std::to_string(size) + " " +
                std::to_string(flag) + "\n";
    ++count;
  };
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int n = r * cols + c + 1;
      if (c + 1 < cols) street(n, n + 1);
      if (r + 1 < rows) street(n, n + cols);
    }
  }
  std::string consumers;
  int consumerCount = 0;
  for (int n = 2; n <= rows * cols; n += 3) {
    consumers += std::to_string(n) + " " + std::to_string(load) + "\n";
    ++consumerCount;
  }
  const int sources = second ? 2 : 1;
  std::string text = "a\nb\nc\nd\ne\nf\ng\n" + std::to_string(count) + (medium ? " 10" : " 0") +
                     " .73 .0000145 1.1 " + (medium ? "1.5 " : "200 ") + std::to_string(sources) +
                     " " + std::to_string(consumerCount) + " 1 6\n" + sections;
  text += medium ? "1 3 1000\n" : "1 300 1000\n";
  if (second) {
    text += std::to_string(rows * cols) + (medium ? " 3 " : " 300 ") + std::to_string(limit) + "\n";
  }
  return text + consumers + "57 3\n76 3\n89 3\n108 4\n133 4\n159 4.5\n";
}

// What a design of the model ends with, in the network's numbering (file order).
struct ModelDesign {
  std::vector<int32_t> size;    // by file section
  std::vector<float> flow;      // by file section, start to end
  std::vector<float> pressure;  // by node
  double lowest = 0;            // lowest pressure of the final sizes' steady state, solved anew
  bool belowTarget = false;
};

// Reads, analyses and distributes the initial flows; then, with `precise`, the exact
// method's initial sizes and the precise engine's design (as netcalc --precise), else the
// loop balancing's refinement from the starting sizes (the given ones).
inline ModelDesign designOfModel(const std::string& text, bool precise) {
  MemoryFileSystem files;
  files.files["net.dat"] = text;
  ScriptedConsole console;
  MemorySwapHost host;
  SwapStore store(host);
  NetworkModel model;
  projectToModel(loadNetworkFile(console, files, "net.dat", kModelLimits), model, store);
  const NetworkRecords records = recordsAfterReading(model, store);
  analyseGraph(model, store);
  formLoops(model, store);
  distributeInitialFlows(model, store);
  ModelDesign d;
  if (precise) {
    chooseInitialPipes(model, store);
    d.belowTarget = !designModel(records, model, store, console).meetsTarget;
  } else {
    RefinementStats stats;
    refineDiameters(model, store, console, &stats);
    d.belowTarget = stats.belowTarget;
  }
  LinkedNetwork linked = linkNetwork(records, model, store);
  SectionInts chosenPipe;
  SectionReals nodePressure;
  store.load<kChosenPipeBlock>(chosenPipe);
  store.load<kNodePressureBlock>(nodePressure);
  takeModelSizes(linked.link, model, chosenPipe, linked.network);
  d.size = linked.network.sectionPipe;
  for (double q : modelFlows(linked.link, model, linked.network)) {
    d.flow.push_back(static_cast<float>(q));
  }
  for (double p : modelPressures(linked.link, model, nodePressure, linked.network)) {
    d.pressure.push_back(static_cast<float>(p));
  }
  const SteadyState state = solveSteadyState(linked.network);
  d.lowest = *std::min_element(state.pressure.begin(), state.pressure.end());
  return d;
}

}  // namespace netcalc::testing

#endif  // TESTS_CALC_DESIGN_NETWORKS_H_
